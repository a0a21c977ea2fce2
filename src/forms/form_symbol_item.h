#pragma once
// Small flat symbols of the Forms page (tiles, link rows, the close cross),
// drawn with QPainter on a 24 x 24 grid scaled to the item.

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QPainterPath;

namespace ombrix::forms {

class FormSymbolItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(FormSymbol)
    Q_PROPERTY(QString symbol READ symbol WRITE setSymbol NOTIFY symbolChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit FormSymbolItem(QQuickItem *parent = nullptr);

    QString symbol() const { return _symbol; }
    void setSymbol(const QString &symbol);
    QColor color() const { return _color; }
    void setColor(const QColor &color);

    void paint(QPainter *painter) override;

    // The filled outline of a symbol on the 24 x 24 grid; empty for an unknown
    // name. "download" and "close" are the row and header symbols.
    static QPainterPath symbolPath(const QString &symbol);
    static bool isKnownSymbol(const QString &symbol);

signals:
    void symbolChanged();
    void colorChanged();

private:
    void updateTextureSize();

    QString _symbol;
    QColor _color = QColor(0x1a, 0x23, 0x7e);
};

} // namespace ombrix::forms
