.pragma library

// Text shown for one entry of a menu model: the textRole of a model with
// roles, a field of an object in an array, or the entry itself.
function entryText(model, textRole) {
    var value
    if (textRole !== "") {
        value = model[textRole]
        if (value === undefined && model.modelData !== undefined && model.modelData !== null)
            value = model.modelData[textRole]
    } else {
        value = model.modelData !== undefined ? model.modelData : model.display
    }
    return value === undefined || value === null ? "" : String(value)
}
