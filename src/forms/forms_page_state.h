#pragma once
// State of the Forms page: the tiles it shows, which lender panel is open and
// which message is up. The QML view draws only from this object.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace ombrix::forms {

struct _LenderPanel;

class FormsPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList generalForms READ generalForms CONSTANT)
    Q_PROPERTY(QVariantList lenderShortcuts READ lenderShortcuts CONSTANT)

    Q_PROPERTY(int panelIndex READ panelIndex NOTIFY panelChanged)
    Q_PROPERTY(bool panelOpen READ panelOpen NOTIFY panelChanged)
    Q_PROPERTY(QString panelTitle READ panelTitle NOTIFY panelChanged)
    Q_PROPERTY(QString panelImage READ panelImage NOTIFY panelChanged)
    Q_PROPERTY(int panelColumns READ panelColumns NOTIFY panelChanged)
    Q_PROPERTY(int panelMaxWidth READ panelMaxWidth NOTIFY panelChanged)
    Q_PROPERTY(QVariantList leftSections READ leftSections NOTIFY panelChanged)
    Q_PROPERTY(QVariantList rightSections READ rightSections NOTIFY panelChanged)

    Q_PROPERTY(bool messageOpen READ messageOpen NOTIFY messageChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(QString messageMarkup READ messageMarkup NOTIFY messageChanged)

public:
    explicit FormsPageState(QObject *parent = nullptr);

    // Tiles as maps: label, symbol, image (qrc URL text or empty), url, hasPanel.
    QVariantList generalForms() const;
    QVariantList lenderShortcuts() const;

    int panelIndex() const { return _panelIndex; }
    bool panelOpen() const { return _panelIndex >= 0; }
    QString panelTitle() const;
    QString panelImage() const;
    int panelColumns() const;
    int panelMaxWidth() const;
    // Sections as maps: index, title, actions (maps: index, label, hasMessage).
    QVariantList leftSections() const;
    QVariantList rightSections() const;

    bool messageOpen() const { return !_message.isEmpty(); }
    QString message() const { return _message; }
    QString messageMarkup() const;

    // A general-form tile opens its link; a lender tile opens its panel.
    Q_INVOKABLE void pressGeneralForm(int index);
    Q_INVOKABLE void pressLender(int index);
    Q_INVOKABLE void closePanel();
    // A row of the open panel: its message if it has one, else its link.
    Q_INVOKABLE void pressAction(int sectionIndex, int actionIndex);
    Q_INVOKABLE void closeMessage();

    // Image asset path as the view loads it ("qrc:/assets/...").
    static QString assetSource(const QString &asset);

signals:
    void panelChanged();
    void messageChanged();

private:
    const _LenderPanel *openPanel() const;
    QVariantList sections(int from, int to) const;
    void setMessage(const QString &message);

    int _panelIndex = -1;
    QString _message;
};

} // namespace ombrix::forms
