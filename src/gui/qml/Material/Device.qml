pragma Singleton
import QtQuick 2.15

QtObject {
    readonly property bool isMobile: Qt.platform.os === "android" || Qt.platform.os === "ios"
    readonly property bool hasTouchScreen: isMobile
    // "phone", "tablet" or "desktop"
    readonly property string formFactor: isMobile ? "phone" : "desktop"
}
