#!/usr/bin/env python3
"""Puts the sources of one target into compilation groups of a few files.

Files of a group are compiled as one translation unit, so two files of a
group must not declare the same name differently: a constant, function or
type of a file's anonymous namespace, a macro, or a name a header of the
test tree declares. The declarations are read from the text (namespace
scope only, roughly); what this misses shows as a compile error of the
grouped build, after which the test script builds each file on its own.
Files whose using-directives differ never share a group: a directive stays
open for the files after it.

  unity_groups.py SOURCE_ROOT GROUP_SIZE LIST_FILE OUT_FILE [ALONE...]

LIST_FILE holds one source path a line; OUT_FILE gets "path;group" lines,
group 0 meaning "compile alone". Paths in ALONE (relative to SOURCE_ROOT)
are always compiled alone.
"""
import os
import re
import sys

DECLARATION = re.compile(
    r"^(?:static\s+|inline\s+|constexpr\s+|const\s+|extern\s+)*"
    r"(?:(?:struct|class|enum(?:\s+class)?|union)\s+(\w+)"  # a type
    r"|using\s+(\w+)\s*="  # an alias
    r"|[\w:<>,\*&\s]*?\b(\w+)\s*(?:=|\(|\{|;|\[))"  # a variable or function
)
NOT_NAMES = {"if", "for", "while", "switch", "return", "operator", "TEST", "TEST_F", "TEST_P",
             "TYPED_TEST", "INSTANTIATE_TEST_SUITE_P", "static_assert", "template", "main"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
DEFINE = re.compile(r"^\s*#\s*define\s+(\w+)")
USING = re.compile(r"^\s*using\s+namespace\s+([\w:]+)\s*;")
# Comments and the text of string and character literals, which may hold
# "//", braces or words that look like declarations: one pass, so a quote in
# a comment or a comment marker in a string is read as what it is.
CODE_NOISE = re.compile(
    r'//[^\n]*|/\*.*?\*/'
    r'|R"([^(\s]*)\(.*?\)\1"'
    r'|"(?:\\.|[^"\\\n])*"'
    r"|'(?:\\.|[^'\\\n])*'", re.S)
NAMESPACE = re.compile(r"^\s*(?:inline\s+)?namespace\b[^{;=]*\{")


def declarations(path):
    """Names declared at namespace scope in one file, with the includes and
    the namespaces its using-directives open."""
    names, includes, using = set(), [], set()
    # One entry per open brace: True where it opened a namespace.
    scopes = []
    try:
        text = open(path, encoding="utf-8", errors="replace").read()
    except OSError:
        return names, includes, using
    # Before the literals go: an include's path is one.
    includes.extend(m.group(1) for m in map(INCLUDE.match, text.splitlines()) if m)
    text = CODE_NOISE.sub(lambda m: '""' if m.group(0)[0] in "R\"'" else "", text)
    # The end of the last line of code: a line after one that ends in "," or
    # "(" continues a parameter list or member initialisers, not a new
    # declaration.
    previous = ";"
    for line in text.splitlines():
        continued = previous.endswith((",", "("))
        if line.strip() and not line.lstrip().startswith("#"):
            previous = line.rstrip()
        if line.lstrip().startswith("#") and "include" in line:
            continue
        m = USING.match(line)
        if m and all(scopes):
            using.add(m.group(1))
            continue
        m = DEFINE.match(line)
        if m:
            names.add(m.group(1))
            continue
        at_namespace_scope = all(scopes)
        if NAMESPACE.match(line):
            opened = line.count("{") - line.count("}")
            scopes.extend([True] * max(opened, 0))
            continue
        # A constructor's member initialisers (": a_(x), b_(y)") continue a
        # definition: they declare nothing.
        if at_namespace_scope and not continued and line.strip() \
                and not line.lstrip().startswith(("}", "#", "public", "private", ":", ",")):
            m = DECLARATION.match(line.strip())
            if m:
                group = next((g for g in (1, 2, 3) if m.group(g)), None)
                name = m.group(group) if group else None
                # A member defined out of its class (Foo::bar) is no file-local
                # name; a qualified type before the name (ns::Type name) is.
                qualified = bool(name) and line.strip()[:m.start(group)].rstrip().endswith("::")
                # "class Foo;" only names a type declared elsewhere.
                forward = group == 1 and line.strip()[m.end(group):].strip() == ";"
                if name and name not in NOT_NAMES and not qualified and not forward:
                    names.add(name)
        for ch in line:
            if ch == "{":
                scopes.append(False)
            elif ch == "}" and scopes:
                scopes.pop()
    return names, includes, using


class Reader:
    def __init__(self, root):
        self.root = root
        self.cache = {}

    def own(self, path):
        if path not in self.cache:
            self.cache[path] = declarations(path)
        return self.cache[path]

    def visible(self, path):
        """(name, declaring file) pairs of a source and the local headers it
        includes. A name a header declares is the header's, also where the
        source defines it: two files that include the header and one that
        defines it declare one thing, not two."""
        seen, declared, todo = set(), {}, [path]
        while todo:
            p = todo.pop()
            if p in seen:
                continue
            seen.add(p)
            names, includes, _ = self.own(p)
            for n in names:
                # Headers before the source, then the first path: the same
                # declarer in every run and for every file that sees it.
                key = (p == path, p)
                if n not in declared or key < (declared[n] == path, declared[n]):
                    declared[n] = p
            for inc in includes:
                for base in (os.path.dirname(p), os.path.join(self.root, "tests"),
                             os.path.join(self.root, "tests", "peers")):
                    candidate = os.path.normpath(os.path.join(base, inc))
                    # Only the test tree's headers: the project's own headers are
                    # shared by everyone and declare each name once.
                    if candidate.startswith(os.path.join(self.root, "tests")) and os.path.isfile(candidate):
                        todo.append(candidate)
                        break
        return set(declared.items())


def main():
    root, size, list_file, out_file = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    alone = {os.path.normpath(os.path.join(root, a)) for a in sys.argv[5:]}
    sources = [l.strip() for l in open(list_file) if l.strip()]
    reader = Reader(root)
    groups = []  # each: [files, {name: declaring file}, using-directives]
    assignment = []
    for src in sorted(sources):
        if os.path.normpath(src) in alone or not src.endswith((".cpp", ".c")):
            assignment.append((src, 0))
            continue
        # Sorted: a name two visible files declare must map to the same one
        # in every run, or the groups (and every cached object) would change
        # with Python's hash seed.
        decls = sorted(reader.visible(src))
        # A using-directive at file scope stays open for the files after it
        # in the unit: only files that open the same namespaces share one.
        using = frozenset(reader.own(src)[2])
        placed = 0
        for index, (files, declared, opened) in enumerate(groups, start=1):
            if len(files) >= size or opened != using:
                continue
            if any(declared.get(n, d) != d for n, d in decls):
                continue
            files.append(src)
            declared.update(decls)
            placed = index
            break
        if not placed:
            groups.append([[src], dict(decls), using])
            placed = len(groups)
        assignment.append((src, placed))
    with open(out_file, "w") as out:
        for src, group in assignment:
            out.write(f"{src};{group}\n")


if __name__ == "__main__":
    main()
