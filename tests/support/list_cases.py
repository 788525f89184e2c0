#!/usr/bin/python3
"""Lists the cases of a test class that run on a host, one a line, for CTest:

    list_cases.py SCRIPT CLASS [HOST]

A case is a test_ method defined in the class's own body (not inherited);
one marked @pixwin.runs_on(HOST, ...) is listed for those hosts only, an
unmarked one for every host. The script is read, not run, so listing needs
none of the modules the tests import."""
import ast
import sys


def runs_on(function):
    """The hosts a case's runs_on decorator names, or None when it has none."""
    for decorator in function.decorator_list:
        if isinstance(decorator, ast.Call):
            name = decorator.func.attr if isinstance(decorator.func, ast.Attribute) else getattr(decorator.func, "id", "")
            if name == "runs_on":
                return [argument.value for argument in decorator.args]
    return None


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: list_cases.py SCRIPT CLASS [HOST]")
    script, name = sys.argv[1], sys.argv[2]
    host = sys.argv[3] if len(sys.argv) == 4 else None
    with open(script, encoding="utf-8") as source:
        tree = ast.parse(source.read(), script)
    classes = [node for node in tree.body if isinstance(node, ast.ClassDef) and node.name == name]
    if not classes:
        sys.exit("list_cases.py: %s defines no class %s" % (script, name))
    listed = 0
    for node in classes[0].body:
        if isinstance(node, ast.FunctionDef) and node.name.startswith("test_"):
            hosts = runs_on(node)
            if host is None or hosts is None or host in hosts:
                print(node.name[len("test_"):])
                listed += 1
    if not listed:
        sys.exit("list_cases.py: %s.%s has no case for %s" % (script, name, host or "any host"))


if __name__ == "__main__":
    main()
