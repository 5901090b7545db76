# Doxygen's input filter for mdlID3.h: its plain comments as Doxygen reads them. The comment
# at the top describes the file; a comment on lines of its own describes what follows it; a
# comment behind a declaration describes that declaration, and so do the comment lines that
# stand under it in the same column. Section rules ("// ---- ...") stay plain comments.
BEGIN { trailing = -1 }
NR == 1 { print "/// \\file" }
{
    line = $0
    if (match(line, /^[ \t]*\/\//)) {
        col = RLENGTH - 2
        if (line ~ /^[ \t]*\/\/ ----/) { trailing = -1 }
        else if (col == trailing) { line = substr(line, 1, col) "///<" substr(line, col + 3) }
        else { trailing = -1; line = substr(line, 1, col) "///" substr(line, col + 3) }
    } else if ((at = index(line, " //")) > 0) {
        trailing = at
        line = substr(line, 1, at) "///<" substr(line, at + 3)
    } else {
        trailing = -1
    }
    print line
}
