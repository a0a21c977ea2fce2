import QtQuick
import Ombrix.Common

PlaceholderPage {
    title: "Quick Calculator"
}
