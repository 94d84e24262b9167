.pragma library

// Positioning device ids as the team-sport screens show them.

var ROLE_TAG = 0
var ROLE_ANCHOR = 1
var ROLE_TIMEMASTER = 2

// The low 16 bits of a 64-bit EUI given as decimal text; exact, where a
// number conversion of the whole text would lose the low bits.
function euiLow16(text) {
    var value = 0
    var digits = String(text)
    for (var i = 0; i < digits.length; ++i) {
        var digit = digits.charCodeAt(i) - 48
        if (digit < 0 || digit > 9)
            return 0
        value = (value * 10 + digit) % 65536
    }
    return value
}

// 1 for the time master, bits 8 to 15 of the EUI for an anchor, bits 0 to 7 for a tag.
function shownDeviceId(role, euiText) {
    if (role === ROLE_TIMEMASTER)
        return 1
    var low = euiLow16(euiText)
    return role === ROLE_ANCHOR ? (low >> 8) & 0xff : low & 0xff
}

function linkIcon(usb, bluetooth, online) {
    if (!online)
        return "device/usb_unconnected"
    if (usb)
        return "device/usb"
    return bluetooth ? "device/bluetooth" : "device/network_wifi"
}

function roleIcon(role) {
    return role === ROLE_TIMEMASTER ? "action/schedule" : role === ROLE_ANCHOR ? "device/antenna" : "account/account"
}
