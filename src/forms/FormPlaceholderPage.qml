import QtQuick
import Ombrix.Common

PlaceholderPage {
    title: "Forms"
}
