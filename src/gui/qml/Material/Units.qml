pragma Singleton
import QtQuick 2.15

// Density-independent sizes. The interface scale setting changes the
// multiplier; every size of the library goes through dp().
QtObject {
    property real multiplier: 1.0

    function dp(number) {
        return Math.round(number * multiplier)
    }

    function setMultiplier(value) {
        if (value > 0)
            multiplier = value
    }
}
