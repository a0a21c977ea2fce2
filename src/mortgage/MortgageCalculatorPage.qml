import QtQuick
import Ombrix.Common

PlaceholderPage {
    title: "Mortgage"
}
