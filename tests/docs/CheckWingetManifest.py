"""Checks every winget installer manifest that a document shows (a ```yaml
block with "ManifestType: installer") against winget's JSON schema.

    CheckWingetManifest.py DOCUMENT.md SCHEMA.json

Scalars are read as winget reads them: a version such as 2.1 stays a text
(its schema has no fractional numbers), whole numbers and booleans keep
their type. Exit code 0 when every manifest is valid and there is at least
one, 1 otherwise, with each fault named by the manifest's line and the path
of the field.
"""
import json
import re
import sys

import jsonschema
import yaml


class WingetLoader(yaml.SafeLoader):
    """The safe loader without floats: 2.1 is the text "2.1"."""


WingetLoader.yaml_implicit_resolvers = {
    first: [(tag, pattern) for tag, pattern in resolvers if tag != "tag:yaml.org,2002:float"]
    for first, resolvers in yaml.SafeLoader.yaml_implicit_resolvers.items()
}


def manifests(text):
    """(line, YAML text) of each installer manifest in a Markdown text."""
    for match in re.finditer(r"^```ya?ml\n(.*?)^```", text, re.S | re.M):
        body = match.group(1)
        if re.search(r"^ManifestType:\s*installer\s*$", body, re.M):
            yield text.count("\n", 0, match.start()) + 2, body


def main(document, schema_path):
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    validator = jsonschema.Draft7Validator(schema, format_checker=jsonschema.FormatChecker())
    with open(document, encoding="utf-8") as f:
        text = f.read()
    found = 0
    faults = 0
    for line, body in manifests(text):
        found += 1
        try:
            manifest = yaml.load(body, Loader=WingetLoader)
        except yaml.YAMLError as error:
            print(f"{document}:{line}: not YAML: {error}")
            faults += 1
            continue
        errors = sorted(validator.iter_errors(manifest), key=lambda e: [str(p) for p in e.absolute_path])
        for error in errors:
            path = "/".join(str(part) for part in error.absolute_path) or "(the manifest)"
            print(f"{document}:{line}: {path}: {error.message}")
        if not errors:
            print(f"{document}:{line}: the installer manifest of {manifest.get('PackageIdentifier')} is valid")
        faults += len(errors)
    if not found:
        print(f"{document}: no installer manifest (a ```yaml block with ManifestType: installer)")
        return 1
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
