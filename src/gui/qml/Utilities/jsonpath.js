.pragma library

// JSONPath queries over parsed JSON, in the language's published form:
//   $            the root
//   .name ['name'] ["name"]   a member
//   .* [*]       every member or element
//   ..           the value and all its descendants, before the next step
//   [n] [a,b]    elements (or members) by index or name, in the order given
//   [s:e:step]   a slice; negative bounds count from the end
//   [?(expr)]    the members or elements for which expr is true (@ is the member)
//   [(expr)]     the member or element whose name or index expr gives (@ is the value)
// The result is the array of matching values, or false when nothing matches.

function childrenOf(value) {
    if (value === null || typeof value !== "object")
        return []
    if (Array.isArray(value))
        return value.slice()
    var list = []
    for (var key in value) {
        if (Object.prototype.hasOwnProperty.call(value, key))
            list.push(value[key])
    }
    return list
}

function memberOf(value, name, out) {
    if (value === null || typeof value !== "object")
        return
    if (Array.isArray(value)) {
        var index = Number(name)
        if (String(name) !== "" && Math.floor(index) === index && index >= 0 && index < value.length)
            out.push(value[index])
        else if (name === "length")
            out.push(value.length)
        return
    }
    if (Object.prototype.hasOwnProperty.call(value, name))
        out.push(value[name])
}

function descendants(value, out) {
    out.push(value)
    var children = childrenOf(value)
    for (var i = 0; i < children.length; ++i)
        descendants(children[i], out)
}

// Splits a bracket's content at top-level commas (not inside quotes or parentheses).
function splitList(text) {
    var parts = []
    var depth = 0, quote = "", start = 0
    for (var i = 0; i < text.length; ++i) {
        var c = text.charAt(i)
        if (quote !== "") {
            if (c === "\\")
                ++i
            else if (c === quote)
                quote = ""
        } else if (c === "'" || c === '"') {
            quote = c
        } else if (c === "(") {
            ++depth
        } else if (c === ")") {
            --depth
        } else if (c === "," && depth === 0) {
            parts.push(text.substring(start, i))
            start = i + 1
        }
    }
    parts.push(text.substring(start))
    return parts
}

function unquote(text) {
    var t = text.trim()
    if (t.length >= 2 && (t.charAt(0) === "'" || t.charAt(0) === '"') && t.charAt(t.length - 1) === t.charAt(0))
        return t.substring(1, t.length - 1)
    return t
}

// The steps of a path: {kind: "name"|"all"|"deep"|"list"|"slice"|"filter"|"script", ...}.
function parse(path) {
    var steps = []
    var i = 0
    if (path.charAt(0) === "$")
        i = 1
    while (i < path.length) {
        var c = path.charAt(i)
        if (c === "." && path.charAt(i + 1) === ".") {
            steps.push({kind: "deep"})
            i += 2
            if (path.charAt(i) === "[")
                continue
        } else if (c === ".") {
            ++i
        }
        c = path.charAt(i)
        if (c === "[") {
            // The closing bracket of this step, skipping quotes and parentheses.
            var depth = 0, quote = "", j = i + 1
            for (; j < path.length; ++j) {
                var d = path.charAt(j)
                if (quote !== "") {
                    if (d === "\\")
                        ++j
                    else if (d === quote)
                        quote = ""
                } else if (d === "'" || d === '"') {
                    quote = d
                } else if (d === "(") {
                    ++depth
                } else if (d === ")") {
                    --depth
                } else if (d === "]" && depth === 0) {
                    break
                }
            }
            if (j >= path.length)
                throw new Error("unclosed [ in " + path)
            steps.push(bracketStep(path.substring(i + 1, j).trim()))
            i = j + 1
        } else {
            var k = i
            while (k < path.length && path.charAt(k) !== "." && path.charAt(k) !== "[")
                ++k
            var name = path.substring(i, k)
            if (name === "*")
                steps.push({kind: "all"})
            else if (name !== "")
                steps.push({kind: "list", keys: [name]})
            i = k
        }
    }
    return steps
}

function bracketStep(text) {
    if (text === "*")
        return {kind: "all"}
    if (text.indexOf("?(") === 0 && text.charAt(text.length - 1) === ")")
        return {kind: "filter", code: text.substring(2, text.length - 1)}
    if (text.charAt(0) === "(" && text.charAt(text.length - 1) === ")")
        return {kind: "script", code: text.substring(1, text.length - 1)}
    if (/^-?\d*:-?\d*(:-?\d*)?$/.test(text)) {
        var parts = text.split(":")
        return {
            kind: "slice",
            start: parts[0] === "" ? null : parseInt(parts[0], 10),
            end: parts[1] === "" ? null : parseInt(parts[1], 10),
            step: parts.length < 3 || parts[2] === "" ? 1 : parseInt(parts[2], 10)
        }
    }
    return {kind: "list", keys: splitList(text).map(unquote)}
}

// An expression of a filter or script: "@" is the value in question, "$" the root.
function evaluator(code) {
    return new Function("_v", "$", "return (" + code.replace(/@/g, "_v") + ");")
}

function apply(step, value, root, out) {
    switch (step.kind) {
    case "list":
        for (var i = 0; i < step.keys.length; ++i)
            memberOf(value, step.keys[i], out)
        break
    case "all":
        Array.prototype.push.apply(out, childrenOf(value))
        break
    case "slice":
        if (!Array.isArray(value) || step.step === 0)
            break
        var length = value.length
        var start = step.start === null ? 0 : (step.start < 0 ? Math.max(0, length + step.start) : Math.min(length, step.start))
        var end = step.end === null ? length : (step.end < 0 ? Math.max(0, length + step.end) : Math.min(length, step.end))
        for (var n = start; step.step > 0 ? n < end : n > end; n += step.step)
            out.push(value[n])
        break
    case "filter":
        var test = evaluator(step.code)
        var children = childrenOf(value)
        for (var c = 0; c < children.length; ++c) {
            var keep = false
            try {
                keep = test(children[c], root)
            } catch (e) {
                keep = false // a member without the tested field is no match
            }
            if (keep)
                out.push(children[c])
        }
        break
    case "script":
        var key
        try {
            key = evaluator(step.code)(value, root)
        } catch (e) {
            break
        }
        memberOf(value, String(key), out)
        break
    }
}

function query(root, path) {
    var steps = parse(String(path).trim())
    var nodes = [root]
    for (var s = 0; s < steps.length; ++s) {
        var next = []
        if (steps[s].kind === "deep") {
            for (var d = 0; d < nodes.length; ++d)
                descendants(nodes[d], next)
        } else {
            for (var n = 0; n < nodes.length; ++n)
                apply(steps[s], nodes[n], root, next)
        }
        nodes = next
    }
    return nodes.length > 0 ? nodes : false
}
