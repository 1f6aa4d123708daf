#!/usr/bin/env python3
"""Mirrors C++ sources with their narrow literals in GBK bytes, for a compiler without GBK output.

The program's texts are GBK bytes, written as UTF-8 in the sources and converted by GCC's
execution charset. Clang only produces UTF-8, so the fuzz build compiles copies in which every
non-ASCII character of a narrow string or character literal is spelled as octal escapes of its
GB18030 bytes (the same bytes GCC writes). u8, u, U and L literals and comments stay as they are.

Usage: gbk_literals.py SOURCE_ROOT OUTPUT_ROOT CHECK_FILE
Writes the mirror of every .h and .cpp file under SOURCE_ROOT into OUTPUT_ROOT (unchanged files
are not touched) and CHECK_FILE, a C++ program that GCC compiles with the project's charset
options: it compares GCC's bytes of each original literal with the escaped copy and fails on any
difference.
"""

import pathlib
import sys

ENCODING = "gb18030"
WIDE_PREFIXES = {"u8", "u", "U", "L"}


def escaped(text):
    """Non-ASCII characters as octal escapes of their GBK bytes; octal escapes take at most
    three digits, so a following digit stays a character of its own."""
    out = []
    for ch in text:
        if ord(ch) < 0x80:
            out.append(ch)
        else:
            out.extend("\\%03o" % b for b in ch.encode(ENCODING))
    return "".join(out)


def raw_as_ordinary(body):
    """A raw literal's body as the content of an ordinary literal."""
    special = {"\\": "\\\\", '"': '\\"', "\n": "\\n", "\t": "\\t", "?": "\\?"}
    return "".join(special.get(ch, ch) for ch in body)


def convert(text):
    """The converted text and the (line, original, converted) literals that changed."""
    out = []
    changed = []
    i = 0
    n = len(text)
    line = 1
    while i < n:
        ch = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(text[i:end])
            i = end
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(text[i:end])
            line += text.count("\n", i, end)
            i = end
            continue
        if ch == "'" and i > 0 and (text[i - 1].isalnum() or text[i - 1] == "_"):
            # A digit separator (1'000) or the end of a prefix handled below.
            if not _prefix_of(text, i) in WIDE_PREFIXES | {""}:
                out.append(ch)
                i += 1
                continue
        if ch in "\"'":
            prefix = _prefix_of(text, i)
            raw = prefix.endswith("R") and ch == '"'
            base = prefix[:-1] if raw else prefix
            if raw:
                open_paren = text.index("(", i)
                delimiter = ")" + text[i + 1 : open_paren] + '"'
                end = text.index(delimiter, open_paren) + len(delimiter)
                body = text[open_paren + 1 : end - len(delimiter)]
            else:
                end = i + 1
                while text[end] != ch:
                    end += 2 if text[end] == "\\" else 1
                end += 1
                body = text[i + 1 : end - 1]
            literal = text[i:end]
            if base in WIDE_PREFIXES or all(ord(c) < 0x80 for c in body):
                out.append(literal)
            else:
                if raw:
                    # Drop the R already written as the prefix; escapes need an ordinary literal.
                    out[-1] = out[-1][:-1]
                    new = '"' + escaped(raw_as_ordinary(body)) + '"'
                    original = prefix + literal
                else:
                    new = ch + escaped(body) + ch
                    original = literal
                out.append(new)
                changed.append((line, original, new))
            line += literal.count("\n")
            i = end
            continue
        if ch == "\n":
            line += 1
        out.append(ch)
        i += 1
    return "".join(out), changed


def _prefix_of(text, quote):
    start = quote
    while start > 0 and (text[start - 1].isalnum() or text[start - 1] == "_"):
        start -= 1
    return text[start:quote]


def check_program(entries):
    lines = [
        "// Generated: GCC's bytes of each original literal against the escaped copy.",
        "#include <cstdio>",
        "#include <cstring>",
        "struct Entry { const char* where; const char* gcc; unsigned long gccSize;",
        "  const char* escaped; unsigned long escapedSize; };",
        "#define ENTRY(where, a, b) {where, a, sizeof(a), b, sizeof(b)}",
        "static const Entry kEntries[] = {",
    ]
    for where, original, new in entries:
        lines.append('  ENTRY("%s", %s, %s),' % (where, original, new))
    lines += [
        "};",
        "int main() {",
        "  int failures = 0;",
        "  for (const Entry& e : kEntries) {",
        "    if (e.gccSize != e.escapedSize || std::memcmp(e.gcc, e.escaped, e.gccSize) != 0) {",
        '      std::fprintf(stderr, "GBK bytes differ: %s\\n", e.where);',
        "      ++failures;",
        "    }",
        "  }",
        '  std::printf("%zu literals checked, %d differ\\n", sizeof(kEntries) / sizeof(kEntries[0]),',
        "              failures);",
        "  return failures == 0 ? 0 : 1;",
        "}",
    ]
    return "\n".join(lines) + "\n"


def main():
    source_root, output_root, check_file = map(pathlib.Path, sys.argv[1:4])
    entries = []
    for path in sorted(source_root.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        converted, changed = convert(path.read_text(encoding="utf-8"))
        relative = path.relative_to(source_root)
        entries += [("%s:%d" % (relative, line), old, new) for line, old, new in changed]
        target = output_root / relative
        target.parent.mkdir(parents=True, exist_ok=True)
        if not target.exists() or target.read_text(encoding="utf-8") != converted:
            target.write_text(converted, encoding="utf-8")
    check = check_program(entries)
    check_file.parent.mkdir(parents=True, exist_ok=True)
    if not check_file.exists() or check_file.read_text(encoding="utf-8") != check:
        check_file.write_text(check, encoding="utf-8")


if __name__ == "__main__":
    main()
