#!/usr/bin/env python3
"""The catalogue of every services entry in src/.

Reads each header below src/ for `struct T<Name>Services { ... };` blocks and
their accessor `const T<Name>Services& <Name>Services();`, and lists every
member of such a struct (a std::function, a step or factory, or a pointer) as
an entry.

The accessor may be declared or defined inline in the header.

  services_catalog.py --cpp OUT      writes the program's catalogue source
  services_catalog.py --list         prints Struct.Entry<TAB>provider, where
                                     provider is the text before the first
                                     colon of the entry's comment
  services_catalog.py --owners       prints Struct<TAB>subsystem for every
                                     provider struct: the subsystem (as
                                     main.cpp lists it) whose registration
                                     fills it, from the line
                                     `// Filled by: <subsystem>` above it
  services_catalog.py --fill-sites   prints Struct<TAB>file:line<TAB>function
                                     for every call below src/app that fills
                                     a provider struct (Set<Name>Services
                                     with anything but an empty struct)
"""

import argparse
import os
import re
import sys

SRC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")

STRUCT_RE = re.compile(r"^struct (T\w+Services) \{\n(.*?)^\};", re.S | re.M)
# A provider struct (src/services/) names its subsystem above it:
#     // Provider: 10 visual output manager
PROVIDER_RE = r"//\s*Provider:\s*(.+)\n(?://.*\n)*struct {0} \{{"
# ... and the subsystem whose registration fills it:
#     // Filled by: visual output
OWNER_RE = r"//\s*Filled by:\s*(.+)\n(?://.*\n)*struct {0} \{{"
ACCESSOR_RE = r"const\s+{0}\s*&\s*(\w+)\(\)\s*[;{{]"


def split_declarations(body):
    """Yields (declaration, comment) for each member declaration of body.

    The comment is the block of // lines that stands above the group the
    declaration belongs to (a blank line or a new comment starts a group)."""
    comment_lines, group_comment, current, depth = [], "", "", 0
    for raw in body.split("\n"):
        code, _, trailing = raw.partition("//")
        if not code.strip():
            if trailing and not current:
                comment_lines.append(trailing.strip())
            elif not raw.strip():
                group_comment = ""
            continue
        if comment_lines:
            group_comment = " ".join(comment_lines)
            comment_lines = []
        current += " " + code.strip()
        depth += code.count("(") + code.count("<") + code.count("{")
        depth -= code.count(")") + code.count(">") + code.count("}")
        depth += code.count("->")  # an arrow is no closing bracket
        if depth <= 0 and current.rstrip().endswith(";"):
            yield current.strip(), group_comment
            current, depth = "", 0


def member_name(declaration):
    """The member a declaration declares, or None (functions, types)."""
    decl = declaration.rstrip(";").strip()
    if re.match(r"^(using|typedef|static|struct|class|enum|friend)\b", decl):
        return None
    # Cut an initialiser at the outermost '=' or '{'.
    depth = 0
    for i, c in enumerate(decl):
        if c in "(<[":
            depth += 1
        elif c in ")>]":
            depth -= 1
        elif depth == 0 and c in "={":
            decl = decl[:i].strip()
            break
    if decl.endswith(")"):
        return None  # a member function
    m = re.search(r"(\w+)\s*$", decl)
    return m.group(1) if m else None


def collect():
    structs = []  # (header, struct, accessor, [(entry, provider)])
    for dirpath, _, files in sorted(os.walk(SRC)):
        for name in sorted(files):
            if not name.endswith(".h"):
                continue
            path = os.path.join(dirpath, name)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            for m in STRUCT_RE.finditer(text):
                struct, body = m.group(1), m.group(2)
                acc = re.search(ACCESSOR_RE.format(struct), text)
                if not acc:
                    sys.exit(f"{path}: {struct} has no accessor 'const {struct}& ...();'")
                whole = re.search(PROVIDER_RE.format(struct), text)
                entries = []
                for decl, comment in split_declarations(body):
                    entry = member_name(decl)
                    if entry:
                        if whole:
                            provider = whole.group(1).strip()
                        else:
                            provider = comment.split(":", 1)[0].strip() if ":" in comment[:60] else ""
                        entries.append((entry, provider))
                rel = os.path.relpath(path, SRC).replace(os.sep, "/")
                structs.append((rel, struct, acc.group(1), entries))
    return structs


APP = os.path.join(SRC, "app")
# A function definition that starts at the left margin:
#     void InstallAudioServices() {
FUNCTION_RE = re.compile(r"^[A-Za-z][\w:<>,\s\*&]*?\b(\w+)\(.*\)\s*(?:const\s*)?\{\s*$")


def fill_sites(structs):
    """(struct, file:line, enclosing function) of each call in src/app that
    fills a provider struct. Emptying one at release is no fill."""
    providers = {}
    for header, struct, _, _ in structs:
        with open(os.path.join(SRC, header), encoding="utf-8") as f:
            if re.search(PROVIDER_RE.format(struct), f.read()):
                providers[struct[1:-len("Services")]] = struct
    call = re.compile(r"\bSet(\w+)Services\((.*)")
    sites = []
    for name in sorted(os.listdir(APP)):
        if not name.endswith((".cpp", ".h")):
            continue
        path = os.path.join(APP, name)
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
        function = ""
        for number, line in enumerate(lines, 1):
            m = FUNCTION_RE.match(line)
            if m:
                function = m.group(1)
            code = line.split("//", 1)[0]
            for c in call.finditer(code):
                struct = providers.get(c.group(1))
                argument = c.group(2).replace(" ", "")
                if struct and not argument.startswith(("{})", struct + "{})", struct + "())")):
                    sites.append((struct, f"src/app/{name}:{number}", function))
    return sites


def owners(structs):
    """(struct, owning subsystem or "") of each provider struct."""
    found = []
    for header, struct, _, _ in structs:
        with open(os.path.join(SRC, header), encoding="utf-8") as f:
            text = f.read()
        if re.search(PROVIDER_RE.format(struct), text):
            owner = re.search(OWNER_RE.format(struct), text)
            found.append((struct, owner.group(1).strip() if owner else ""))
    return found


def write_cpp(structs, out):
    lines = [
        "// Generated at build time from the services structs below src/: every",
        "// entry with its struct, so the program can say which are left unset.",
        '#include "foundation/ZEL_ServicesCatalog.h"',
        "",
    ]
    lines += sorted({f'#include "{h}"' for h, _, _, _ in structs})
    lines += ["", "void RegisterServicesCatalog() {"]
    for _, struct, accessor, entries in structs:
        lines.append("    {")
        lines.append(f"        const {struct}& s = {accessor}();")
        lines.append(f'        ZelRegisterServiceStruct("{struct}", &s);')
        for entry, _ in entries:
            lines.append(f'        ZelRegisterServiceEntry("{struct}", "{entry}", s.{entry});')
        lines.append("    }")
    lines += ["    ZelServicesCatalogComplete();", "}", ""]
    text = "\n".join(lines)
    # Rewrite only on change, so an unchanged catalogue compiles nothing.
    if os.path.exists(out):
        with open(out, encoding="utf-8") as f:
            if f.read() == text:
                return
    tmp = out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cpp")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--fill-sites", action="store_true")
    parser.add_argument("--owners", action="store_true")
    args = parser.parse_args()
    structs = collect()
    if args.cpp:
        write_cpp(structs, args.cpp)
    if args.list:
        for _, struct, _, entries in structs:
            for entry, provider in entries:
                print(f"{struct}.{entry}\t{provider}")
    if args.owners:
        for struct, owner in owners(structs):
            print(f"{struct}\t{owner}")
    if args.fill_sites:
        for struct, where, function in fill_sites(structs):
            print(f"{struct}\t{where}\t{function}")


if __name__ == "__main__":
    main()
