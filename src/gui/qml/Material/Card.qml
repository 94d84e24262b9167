import QtQuick 2.15

View {
    elevation: 1
    radius: Units.dp(2)
}
