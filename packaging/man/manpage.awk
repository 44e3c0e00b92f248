# Turns a program's --help text into the body of its manual page.
# Usage: awk -v version=V -f manpage.awk TEMPLATE HELP
# The template is roff with three placeholders on lines of their own:
# @USAGE@ (the help's "usage:" line, as the synopsis), @HELP@ (the rest of
# the help) and, anywhere, @VERSION@.
#
# The help text's shape: unindented lines are paragraphs, or sub-headings
# when they end in ":"; an indented "TAG  description" line is an entry
# (TAG's first word and its options in bold, its arguments in italics), a
# line indented further than the entries is a nested entry, and a line
# indented to the description column continues the entry above.

FNR == NR { template[++nt] = $0; next }

{ help[++nh] = $0 }

# roff text: backslashes kept, a "-" that starts an option made a minus
# sign, no line taken for a request.
function esc(s,    out, i, c, prev) {
    out = ""
    prev = " "
    for (i = 1; i <= length(s); i++) {
        c = substr(s, i, 1)
        if (c == "\\")
            out = out "\\e"
        else if (c == "-" && index(" [(|,-", prev) > 0)
            out = out "\\-"
        else
            out = out c
        prev = c
    }
    if (out ~ /^[.']/)
        out = "\\&" out
    return out
}

# A tag or synopsis: first word and options bold, other words italic,
# brackets, bars and "..." plain.
function tag(s,    n, words, i, w, head, core, tail, out) {
    n = split(s, words, " ")
    out = ""
    for (i = 1; i <= n; i++) {
        w = words[i]
        head = ""; tail = ""
        while (w ~ /^[[(]/) { head = head substr(w, 1, 1); w = substr(w, 2) }
        while (w ~ /([])]|\.\.\.)$/) {
            if (w ~ /\.\.\.$/) { tail = "..." tail; w = substr(w, 1, length(w) - 3) }
            else { tail = substr(w, length(w)) tail; w = substr(w, 1, length(w) - 1) }
        }
        core = esc(w)
        if (w == "")
            core = ""
        else if (i == 1 || w ~ /^-/)
            core = "\\fB" core "\\fR"
        else if (w ~ /[A-Za-z]/)
            core = "\\fI" core "\\fR"
        out = out (i > 1 ? " " : "") head core tail
    }
    return out
}

function indent(s) { match(s, /^ */); return RLENGTH }

function body(    i, line, n, rest, t, d, p, level, nested, entryCol, para) {
    level = 0      # 0 outside a list, 1 in an entry, 2 in a nested entry
    nested = 0     # a .RS is open
    entryCol = -1  # indent of the first-level entries
    para = 0       # the last output was a paragraph's text
    for (i = first; i <= nh; i++) {
        line = help[i]
        sub(/[ \t]+$/, "", line)
        if (line == "") { para = 0; continue }
        n = indent(line)
        rest = substr(line, n + 1)
        if (n == 0) {
            if (nested) { print ".RE"; nested = 0 }
            level = 0
            if (rest ~ /:$/) {
                print ".SS " esc(substr(rest, 1, length(rest) - 1))
                para = 0
            } else {
                if (!para)
                    print ".PP"
                print esc(rest)
                para = 1
            }
            continue
        }
        para = 0
        # the tag ends where two spaces start the description
        p = index(rest, "  ")
        if (p > 0) {
            t = substr(rest, 1, p - 1)
            d = substr(rest, p)
            sub(/^ +/, "", d)
        } else {
            t = rest
            d = ""
        }
        if (level > 0 && n > entryCol + 8) {
            # continues the description above
            print esc(rest)
            continue
        }
        if (entryCol < 0 || level == 0)
            entryCol = n
        if (n > entryCol) {
            if (!nested) { print ".RS"; nested = 1 }
            level = 2
        } else {
            if (nested) { print ".RE"; nested = 0 }
            level = 1
        }
        print ".TP"
        print tag(t)
        if (d != "")
            print esc(d)
    }
    if (nested)
        print ".RE"
}

END {
    # the synopsis: the "usage:" line, the help is what follows it
    first = 1
    usage = ""
    for (i = 1; i <= nh; i++) {
        if (help[i] ~ /^[Uu]sage: /) {
            usage = help[i]
            sub(/^[Uu]sage: +/, "", usage)
            first = i + 1
            break
        }
    }
    if (usage == "") {
        print "manpage.awk: the help text has no usage line" > "/dev/stderr"
        exit 1
    }
    for (j = 1; j <= nt; j++) {
        line = template[j]
        gsub(/@VERSION@/, version, line)
        if (line == "@USAGE@")
            print tag(usage)
        else if (line == "@HELP@")
            body()
        else
            print line
    }
}
