#pragma once
// The fixed table of the Forms page: the office's general forms (first row of
// tiles) and the lenders (second row), each lender with a panel of links.
// Everything here is built into the program and never changes at run time.

#include <QString>
#include <optional>
#include <vector>

namespace ombrix::forms {

// Symbols a tile or row can show; drawn by FormSymbolItem.
enum class FormSymbol {
    OpenBook,
    House,
    HouseWithOffice,
    Car,
    BankBuilding,
    Briefcase,
    OfficeBlock,
    ApartmentBlock,
    EstateAgent,
};

// Name used by the QML views ("openBook", "house", ...).
QString symbolName(FormSymbol symbol);

struct _LenderAction {
    QString label;
    QString url; // may be empty
    std::optional<QString> message; // shown instead of opening the link
};

struct _LenderSection {
    std::optional<QString> title;
    std::vector<_LenderAction> actions;
};

struct _LenderPanel {
    QString title;
    QString imageAsset;
    std::vector<_LenderSection> sections; // at least one
    int columns = 1; // 1 or 2
    std::optional<int> leftColumnCount;
};

struct _FormShortcut {
    QString label;
    FormSymbol icon;
    std::optional<QString> imageAsset;
    QString url; // empty for lender tiles
    std::optional<_LenderPanel> panel; // absent for general forms
};

// First row: the office's own forms, each opening one document.
const std::vector<_FormShortcut> &_generalForms();
// Second row: one tile per lender, each opening its panel.
const std::vector<_FormShortcut> &_lenderShortcuts();

// Widths of the panel card, in logical pixels of the window.
inline constexpr int kSingleColumnPanelWidth = 420;
inline constexpr int kTwoColumnPanelWidth = 760;

bool isTwoColumn(const _LenderPanel &panel);
int panelMaxWidth(const _LenderPanel &panel);

// How many sections open the left column of a two-column panel: the panel's own
// count, or half the sections rounded up, kept within 1..sections. A
// one-column panel keeps every section in its single column.
int leftColumnSectionCount(const _LenderPanel &panel);

// The full text shown for the lender calculator that has no link.
inline constexpr auto kPrzUnavailableMessage =
    "PRZ Calculator is NOT Available. Please ask Ombrix Team for help";

// Rich text for a message dialog: the PRZ notice gets the red, extra-bold first
// letter of Ombrix; any other message is shown as escaped plain text.
QString messageMarkup(const QString &message);

} // namespace ombrix::forms
