/*
 * Turns the fixed form tables into the maps and strings the QML view binds to, and answers its
 * presses. Two values hold the changing state: the index of the open lender (-1 for none) and the
 * message text (empty for none). The panel getters work out their answers afresh from that index
 * through openPanel, so an index change must be followed by panelChanged for the bindings to
 * refresh. Presses arrive as row numbers, are range-checked, and then either change the state or
 * go out through openLink.
 */
#include "forms_page_state.h"

#include "forms_table.h"
#include "link_opener.h"

#include <QVariantMap>

namespace ombrix::forms {

namespace {

QVariantMap tileMap(const _FormShortcut &s)
{
    // The view looks these keys up by name at run time, so the compiler cannot catch a key renamed
    // on one side only.
    return {
        {QStringLiteral("label"), s.label},
        {QStringLiteral("symbol"), symbolName(s.icon)},
        {QStringLiteral("image"), s.imageAsset ? FormsPageState::assetSource(*s.imageAsset) : QString()},
        {QStringLiteral("url"), s.url},
        {QStringLiteral("hasPanel"), s.panel.has_value()},
    };
}

QVariantList tiles(const std::vector<_FormShortcut> &list)
{
    QVariantList out;
    for (const auto &s : list)
        out.append(tileMap(s));
    return out;
}

// The sign is tested first because -1 cast to size_t would become a huge number. An empty list
// accepts no index.
bool validIndex(int i, size_t size) { return i >= 0 && size_t(i) < size; }

} // namespace

FormsPageState::FormsPageState(QObject *parent) : QObject(parent) {}

QString FormsPageState::assetSource(const QString &asset) { return QStringLiteral("qrc:/") + asset; }

QVariantList FormsPageState::generalForms() const { return tiles(_generalForms()); }

QVariantList FormsPageState::lenderShortcuts() const { return tiles(_lenderShortcuts()); }

// Null when no panel is open, since -1 fails the index check. The pointer leads into the table's
// static list, so it outlives this call and is not the caller's to free.
const _LenderPanel *FormsPageState::openPanel() const
{
    if (!validIndex(_panelIndex, _lenderShortcuts().size()))
        return nullptr;
    const auto &panel = _lenderShortcuts()[size_t(_panelIndex)].panel;
    return panel ? &*panel : nullptr;
}

QString FormsPageState::panelTitle() const
{
    const auto *p = openPanel();
    return p ? p->title : QString();
}

QString FormsPageState::panelImage() const
{
    const auto *p = openPanel();
    return p && !p->imageAsset.isEmpty() ? assetSource(p->imageAsset) : QString();
}

int FormsPageState::panelColumns() const
{
    const auto *p = openPanel();
    return p && isTwoColumn(*p) ? 2 : 1;
}

int FormsPageState::panelMaxWidth() const
{
    const auto *p = openPanel();
    return p ? forms::panelMaxWidth(*p) : kSingleColumnPanelWidth;
}

// Covers from up to but not including to; the caller keeps both within the panel's section count.
// The index in each map counts through the whole panel, not the column: with 3 sections on the
// left, the first on the right carries 3, which pressAction needs to find it.
QVariantList FormsPageState::sections(int from, int to) const
{
    QVariantList out;
    const auto *p = openPanel();
    if (!p)
        return out;
    for (int i = from; i < to; ++i) {
        const auto &section = p->sections[size_t(i)];
        QVariantList actions;
        for (size_t a = 0; a < section.actions.size(); ++a) {
            const auto &action = section.actions[a];
            actions.append(QVariantMap{
                {QStringLiteral("index"), int(a)},
                {QStringLiteral("label"), action.label},
                {QStringLiteral("hasMessage"), action.message.has_value()},
            });
        }
        out.append(QVariantMap{
            {QStringLiteral("index"), i},
            {QStringLiteral("title"), section.title.value_or(QString())},
            {QStringLiteral("actions"), actions},
        });
    }
    return out;
}

QVariantList FormsPageState::leftSections() const
{
    const auto *p = openPanel();
    return p ? sections(0, leftColumnSectionCount(*p)) : QVariantList();
}

// Starts where the left column stops. In a one-column panel both bounds equal the section count,
// so the list is empty.
QVariantList FormsPageState::rightSections() const
{
    const auto *p = openPanel();
    return p ? sections(leftColumnSectionCount(*p), int(p->sections.size())) : QVariantList();
}

QString FormsPageState::messageMarkup() const { return forms::messageMarkup(_message); }

void FormsPageState::pressGeneralForm(int index)
{
    if (!validIndex(index, _generalForms().size()))
        return;
    openLink(_generalForms()[size_t(index)].url, kFormLinkFailedPrefix);
}

void FormsPageState::pressLender(int index)
{
    if (!validIndex(index, _lenderShortcuts().size()) || !_lenderShortcuts()[size_t(index)].panel)
        return;
    if (_panelIndex == index)
        return;
    _panelIndex = index;
    emit panelChanged();
}

void FormsPageState::closePanel()
{
    // Comes before the early return so that a message is cleared even when no panel is open.
    setMessage(QString());
    if (_panelIndex < 0)
        return;
    _panelIndex = -1;
    emit panelChanged();
}

void FormsPageState::pressAction(int sectionIndex, int actionIndex)
{
    const auto *p = openPanel();
    if (!p || !validIndex(sectionIndex, p->sections.size()))
        return;
    const auto &actions = p->sections[size_t(sectionIndex)].actions;
    if (!validIndex(actionIndex, actions.size()))
        return;
    const auto &action = actions[size_t(actionIndex)];
    // A message wins over the link, so an action that has one never reaches openLink.
    if (action.message)
        setMessage(*action.message);
    else
        openLink(action.url, kLenderLinkFailedPrefix);
}

void FormsPageState::closeMessage() { setMessage(QString()); }

void FormsPageState::setMessage(const QString &message)
{
    if (_message == message)
        return;
    _message = message;
    emit messageChanged();
}

} // namespace ombrix::forms
