/*
 * Builds the two tile lists once, on first use, and answers layout and text questions about them.
 * Addresses sit in one constant record; small helpers turn them into actions, sections and whole
 * lender tiles, and the two build functions put these in display order. Callers get references to
 * static lists that last as long as the program, and identify a tile by its position. The
 * remaining functions work only from their arguments, deriving column split, card width, symbol
 * name and message markup.
 */
#include "forms_table.h"

#include <algorithm>

namespace ombrix::forms {

namespace {

// ---------------------------------------------------------------------------
// The office's own document links. Every address below points at the office's
// file-sharing server and is a stand-in until the office publishes the shared
// links it wants staff to use: replace them here, and only here.
// ---------------------------------------------------------------------------
struct OfficeLinks {
    const char *interestRateGuide;
    const char *applicationPrivacyForm;
    const char *valuationForm;
    const char *carLoan;

    const char *phdCalculator;
    const char *phdAltDocAccountantLetter;
    const char *pmaCalculator;
    const char *pmaAltDocPackage;
    const char *ordeCalculator;
    const char *ordeAltDocPackage;
    const char *przAltDocPackage;

    const char *mezyPropelCalculator;
    const char *mezyPropelAltDocPackage;
    const char *mezyCapitalizerCalculator;
    const char *mezyCapitalizerAltDocPackage;
    const char *mezyPrimeCalculator;
    const char *mezyEzyCalculator;
    const char *mezyEzyAltDocPackage;
    const char *mezyPlusCalculator;
    const char *mezyPlusAltDocPackage;
    const char *mezySpecialistCalculator;
    const char *mezySpecialistAltDocPackage;
};

// Designated initializers must follow the order of the struct's members, so a member that moves
// there has to move here too. One left out would be a null pointer without a compile error.
constexpr OfficeLinks kOfficeLinks{
    .interestRateGuide = "https://files.ombrix.example/s/forms/Residential%20Interest%20Rate%20and%20Product%20Guide.pdf",
    .applicationPrivacyForm = "https://files.ombrix.example/s/forms/Loan%20Application%20and%20Privacy%20Form.pdf",
    .valuationForm = "https://files.ombrix.example/s/forms/Valuation%20Form.pdf",
    .carLoan = "https://files.ombrix.example/s/forms/Car%20Loan%20Application%20and%20Privacy%20Form.pdf",

    .phdCalculator = "https://files.ombrix.example/s/lenders/PHD/PHD%20Serviceability%20Calculator.xlsm",
    .phdAltDocAccountantLetter = "https://files.ombrix.example/s/lenders/PHD/PHD%20Alt%20Doc%20Accountant%20Letter.pdf",
    .pmaCalculator = "https://files.ombrix.example/s/lenders/PMA/PMA%20Serviceability%20Calculator.xlsm",
    .pmaAltDocPackage = "https://files.ombrix.example/s/lenders/PMA/PMA%20Alt%20Doc%20Package.zip",
    .ordeCalculator = "https://files.ombrix.example/s/lenders/ORDE/ORDE%20Serviceability%20Calculator.xlsm",
    .ordeAltDocPackage = "https://files.ombrix.example/s/lenders/ORDE/ORDE%20Alt%20Doc%20Package.zip",
    .przAltDocPackage = "https://files.ombrix.example/s/lenders/PRZ/PRZ%20Alt%20Doc%20Package.zip",

    .mezyPropelCalculator = "https://files.ombrix.example/s/lenders/Mezy/Propel%20Serviceability%20Calculator.xlsm",
    .mezyPropelAltDocPackage = "https://files.ombrix.example/s/lenders/Mezy/Propel%20Alt%20Doc%20Package.zip",
    .mezyCapitalizerCalculator = "https://files.ombrix.example/s/lenders/Mezy/Capitalizer%20Serviceability%20Calculator.xlsm",
    .mezyCapitalizerAltDocPackage = "https://files.ombrix.example/s/lenders/Mezy/Capitalizer%20Alt%20Doc%20Package.zip",
    .mezyPrimeCalculator = "https://files.ombrix.example/s/lenders/Mezy/Prime%20Serviceability%20Calculator.xlsm",
    .mezyEzyCalculator = "https://files.ombrix.example/s/lenders/Mezy/Ezy%20Serviceability%20Calculator.xlsm",
    .mezyEzyAltDocPackage = "https://files.ombrix.example/s/lenders/Mezy/Ezy%20Alt%20Doc%20Package.zip",
    .mezyPlusCalculator = "https://files.ombrix.example/s/lenders/Mezy/Plus%20Serviceability%20Calculator.xlsm",
    .mezyPlusAltDocPackage = "https://files.ombrix.example/s/lenders/Mezy/Plus%20Alt%20Doc%20Package.zip",
    .mezySpecialistCalculator = "https://files.ombrix.example/s/lenders/Mezy/Specialist%20Serviceability%20Calculator.xlsm",
    .mezySpecialistAltDocPackage = "https://files.ombrix.example/s/lenders/Mezy/Specialist%20Alt%20Doc%20Package.zip",
};

// Latin-1 maps each byte to one character, which is exact here because the addresses are plain
// ASCII with spaces written as %20.
QString link(const char *url) { return QString::fromLatin1(url); }

// Leaves the message unset, which is what makes a press on this row open the link.
_LenderAction action(const char *label, const char *url)
{
    return {QString::fromUtf8(label), link(url), std::nullopt};
}

_LenderSection untitled(std::vector<_LenderAction> actions) { return {std::nullopt, std::move(actions)}; }

_LenderSection titled(const char *title, std::vector<_LenderAction> actions)
{
    return {QString::fromUtf8(title), std::move(actions)};
}

// The label doubles as the file name: "PHD" gives "assets/Lender Icon/PHD.png". Renaming a lender
// therefore also needs an image of the new name.
QString lenderLogo(const QString &label) { return QStringLiteral("assets/Lender Icon/") + label + QStringLiteral(".png"); }

// Makes a tile together with its panel, both with the same name and logo. Without a
// leftColumnCount, a two-column panel is split by leftColumnSectionCount.
_FormShortcut lender(const char *label, FormSymbol symbol, std::vector<_LenderSection> sections, int columns = 1,
                     std::optional<int> leftColumnCount = std::nullopt)
{
    const QString name = QString::fromUtf8(label);
    _LenderPanel panel{name, lenderLogo(name), std::move(sections), columns, leftColumnCount};
    // The tile's url stays empty because a press on a lender opens the panel, which is moved in
    // here rather than copied.
    return {name, symbol, lenderLogo(name), QString(), std::move(panel)};
}

std::vector<_FormShortcut> buildGeneralForms()
{
    const auto &l = kOfficeLinks;
    // The order is the order on screen, and an entry's position is the index that pressGeneralForm
    // receives. The last field is empty, so these tiles report no panel.
    return {
        {QStringLiteral("Interest Rate & Product Guide"), FormSymbol::OpenBook, std::nullopt, link(l.interestRateGuide), std::nullopt},
        {QStringLiteral("Application & Privacy Form"), FormSymbol::House, std::nullopt, link(l.applicationPrivacyForm), std::nullopt},
        {QStringLiteral("Valuation Form"), FormSymbol::HouseWithOffice, std::nullopt, link(l.valuationForm), std::nullopt},
        {QStringLiteral("Car Loan"), FormSymbol::Car, std::nullopt, link(l.carLoan), std::nullopt},
    };
}

// Most lenders have one untitled section in one column. Mezy has six titled sections with 2
// columns and a left count of 3, so Propel, Capitalizer and Prime go left and Ezy, Plus and
// Specialist go right.
std::vector<_FormShortcut> buildLenderShortcuts()
{
    const auto &l = kOfficeLinks;
    // Built by hand because the action helper cannot set a message. With the message present the
    // empty url is never used.
    _LenderAction przCalculator{QStringLiteral("PRZ Calculator"), QString(), QString::fromLatin1(kPrzUnavailableMessage)};
    return {
        lender("PHD", FormSymbol::BankBuilding,
               {untitled({action("PHD Calculator", l.phdCalculator),
                          action("Alt Doc Accountant Letter", l.phdAltDocAccountantLetter)})}),
        lender("PMA", FormSymbol::Briefcase,
               {untitled({action("PMA Calculator", l.pmaCalculator), action("Alt Doc Package", l.pmaAltDocPackage)})}),
        lender("ORDE", FormSymbol::OfficeBlock,
               {untitled({action("ORDE Calculator", l.ordeCalculator), action("Alt Doc Package", l.ordeAltDocPackage)})}),
        lender("PRZ", FormSymbol::ApartmentBlock,
               {untitled({przCalculator, action("Alt Doc Package", l.przAltDocPackage)})}),
        lender("Mezy", FormSymbol::EstateAgent,
               {
                   titled("Propel", {action("Propel Calculator", l.mezyPropelCalculator),
                                     action("Propel Alt Doc Package", l.mezyPropelAltDocPackage)}),
                   titled("Capitalizer", {action("Capitalizer Calculator", l.mezyCapitalizerCalculator),
                                          action("Capitalizer Alt Doc Package", l.mezyCapitalizerAltDocPackage)}),
                   titled("Prime", {action("Prime Calculator", l.mezyPrimeCalculator)}),
                   titled("Ezy", {action("Ezy Calculator", l.mezyEzyCalculator),
                                  action("Ezy Alt Doc Package", l.mezyEzyAltDocPackage)}),
                   titled("Plus", {action("Plus Calculator", l.mezyPlusCalculator),
                                   action("Plus Alt Doc Package", l.mezyPlusAltDocPackage)}),
                   titled("Specialist", {action("Specialist Calculator", l.mezySpecialistCalculator),
                                         action("Specialist Alt Doc Package", l.mezySpecialistAltDocPackage)}),
               },
               2, 3),
    };
}

} // namespace

QString symbolName(FormSymbol symbol)
{
    // There is no default case, so compilers that check enum switches can warn when a new symbol
    // has no name here.
    switch (symbol) {
    case FormSymbol::OpenBook: return QStringLiteral("openBook");
    case FormSymbol::House: return QStringLiteral("house");
    case FormSymbol::HouseWithOffice: return QStringLiteral("houseWithOffice");
    case FormSymbol::Car: return QStringLiteral("car");
    case FormSymbol::BankBuilding: return QStringLiteral("bankBuilding");
    case FormSymbol::Briefcase: return QStringLiteral("briefcase");
    case FormSymbol::OfficeBlock: return QStringLiteral("officeBlock");
    case FormSymbol::ApartmentBlock: return QStringLiteral("apartmentBlock");
    case FormSymbol::EstateAgent: return QStringLiteral("estateAgent");
    }
    // Reached only by a value outside the enumerators; the empty name matches no symbol.
    return QString();
}

// The static is filled on the first call, and C++ guarantees that happens once even with several
// threads. The list is const, so references into it stay valid.
const std::vector<_FormShortcut> &_generalForms()
{
    static const std::vector<_FormShortcut> forms = buildGeneralForms();
    return forms;
}

const std::vector<_FormShortcut> &_lenderShortcuts()
{
    static const std::vector<_FormShortcut> lenders = buildLenderShortcuts();
    return lenders;
}

bool isTwoColumn(const _LenderPanel &panel) { return panel.columns > 1; }

// Splits at the same point as isTwoColumn: 1 column gives 420, 2 give 760.
int panelMaxWidth(const _LenderPanel &panel)
{
    return panel.columns < 2 ? kSingleColumnPanelWidth : kTwoColumnPanelWidth;
}

int leftColumnSectionCount(const _LenderPanel &panel)
{
    const int total = int(panel.sections.size());
    // An empty panel must leave here, because std::clamp below needs its lower bound of 1 not to
    // exceed the total.
    if (!isTwoColumn(panel) || total == 0)
        return total;
    // With no count set, 5 sections give (5 + 1) / 2 = 3 on the left and 2 on the right. A set
    // count of 9 for 6 sections is cut to 6, leaving the right column empty.
    const int n = panel.leftColumnCount.value_or((total + 1) / 2);
    return std::clamp(n, 1, total);
}

QString messageMarkup(const QString &message)
{
    // Only the start is compared, and the whole message is then replaced by the fixed text. The
    // wording repeats kPrzUnavailableMessage, so a change to one has to be made in the other.
    if (message.startsWith(QStringLiteral("PRZ Calculator"))) {
        // The fixed notice, with only the first letter of Ombrix in the brand's red.
        return QStringLiteral("PRZ Calculator is NOT Available. Please ask "
                              "<span style=\"color:#E60012; font-weight:800;\">O</span>mbrix Team for help");
    }
    // Escaping is needed because the result is shown as rich text, where an angle bracket in a
    // message would otherwise start a tag.
    return message.toHtmlEscaped();
}

} // namespace ombrix::forms
