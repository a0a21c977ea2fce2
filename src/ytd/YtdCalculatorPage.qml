import QtQuick
import Ombrix.Common

PlaceholderPage {
    title: "YTD Calculator"
}
