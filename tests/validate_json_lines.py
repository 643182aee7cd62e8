#!/usr/bin/python3
"""Checks the JSON lines the tests kept against the schemas.

  validate_json_lines.py --clear SAMPLES     empty the samples folder
  validate_json_lines.py SCHEMAS SAMPLES     validate every kept line

SAMPLES holds KIND.jsonl files (tests/support/JsonSamples.h): measure (the
file commands' --json lines), watch (frame lines and the summary, told
apart by "kind"), results-log (the station's log). Every line must validate
against its schema, every kind must have lines, and lines made wrong on
purpose must not validate, so a schema that accepts anything fails too."""
import copy
import json
import pathlib
import shutil
import sys

import jsonschema

KINDS = {
    "measure": lambda line: "measure-line",
    "watch": lambda line: "watch-summary" if "kind" in line else "watch-frame",
    "results-log": lambda line: "results-log-line",
}

# Lines each schema must refuse: (schema, a change to a valid line of it).
def wrong_lines(valid):
    def changed(name, change):
        line = copy.deepcopy(valid[name])
        change(line)
        return name, line

    def drop(key):
        return lambda line: line.pop(key)

    def set_(path, value):
        def change(line):
            target = line
            for key in path[:-1]:
                target = target[key]
            target[path[-1]] = value
        return change

    cases = []
    for name in valid:
        cases.append(changed(name, set_(["unknown"], 1)))  # a key no line has
    cases += [
        changed("measure-line", drop("file")),
        changed("measure-line", set_(["file"], 5)),
        changed("measure-line", lambda l: [l.pop("spacers", None), l.pop("cross", None)]),
        changed("watch-frame", set_(["kind"], "frame")),
        changed("watch-frame", set_(["frame"], 0)),
        changed("watch-summary", drop("kind")),
        changed("watch-summary", set_(["summary", "frames"], -1)),
        changed("results-log-line", set_(["command"], "measure")),
        changed("results-log-line", set_(["time"], "08:05:09")),
        changed("results-log-line", set_(["pid"], "4711")),
    ]
    return cases


def main():
    if sys.argv[1] == "--clear":
        samples = pathlib.Path(sys.argv[2])
        shutil.rmtree(samples, ignore_errors=True)
        samples.mkdir(parents=True)
        return 0
    schemas, samples = map(pathlib.Path, sys.argv[1:3])
    store, validators = {}, {}
    for path in sorted(schemas.glob("*.schema.json")):
        schema = json.loads(path.read_text(encoding="utf-8"))
        jsonschema.Draft202012Validator.check_schema(schema)
        store[schema["$id"]] = schema
    for schema in store.values():
        name = schema["$id"].rsplit(":", 1)[1]
        resolver = jsonschema.RefResolver.from_schema(schema, store=store)
        validators[name] = jsonschema.Draft202012Validator(schema, resolver=resolver)

    problems, counts, valid = [], {}, {}
    for kind, schema_of in KINDS.items():
        path = samples / f"{kind}.jsonl"
        lines = path.read_text(encoding="utf-8").splitlines() if path.exists() else []
        if not lines:
            problems.append(f"{path}: no lines kept (the tests that write them did not run before this one)")
        for number, text in enumerate(lines, start=1):
            line = json.loads(text)
            name = schema_of(line)
            counts[name] = counts.get(name, 0) + 1
            valid.setdefault(name, line)
            for error in validators[name].iter_errors(line):
                problems.append(f"{path}:{number}: {name}: {error.message} at {list(error.absolute_path)}")
    for name in validators:
        if name != "result" and not counts.get(name):
            problems.append(f"no line of the shape {name} was kept")

    refused = 0
    for name, line in wrong_lines(valid) if len(valid) == len(validators) - 1 else []:
        if validators[name].is_valid(line):
            problems.append(f"{name} accepts a wrong line: {json.dumps(line)}")
        refused += 1
    if problems:
        print("\n".join(problems[:50]))
        return 1
    print(", ".join(f"{n} {name}" for name, n in sorted(counts.items())) + f" lines valid; {refused} wrong lines refused")
    return 0


if __name__ == "__main__":
    sys.exit(main())
