#pragma once
#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace ombrix::screenshot {

// The toolbar's line icons, drawn as vectors on a 24-unit grid:
// "pen", "arrow", "rect", "mosaic" (a wand with sparkles) and "download".
class OverlayIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    explicit OverlayIcon(QQuickItem *parent = nullptr);

    QString kind() const { return m_kind; }
    void setKind(const QString &kind);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    void paint(QPainter *painter) override;

signals:
    void kindChanged();
    void colorChanged();

private:
    QString m_kind;
    QColor m_color = Qt::white;
};

} // namespace ombrix::screenshot
