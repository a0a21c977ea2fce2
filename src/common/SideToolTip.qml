import QtQuick
import QtQuick.Controls
import Ombrix.Common

// A tooltip beside its control, level with it, instead of above it where it
// would cover the control above (a rail item, the row above). It goes past the
// right or left side of `edge` (the control itself unless told otherwise).
ToolTip {
    id: tip
    property Item edge: parent
    property bool toRight: true

    onAboutToShow: {
        const place = WindowFit.tipPlace(parent, edge, implicitWidth, implicitHeight, toRight)
        x = place.x
        y = place.y
    }
}
