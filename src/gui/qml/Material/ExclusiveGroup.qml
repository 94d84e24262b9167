import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls

// Buttons sharing one group are checked one at a time.
Controls.ButtonGroup {
    exclusive: true
}
