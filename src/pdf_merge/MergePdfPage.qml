import QtQuick
import Ombrix.Common

PlaceholderPage {
    title: "Merge PDF"
}
