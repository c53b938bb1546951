#!/usr/bin/env python3
"""The tests in every processor form ran in each form this machine has,
and only in those: the forms' tests (Forms/Suite.Name/FORM) of the unit
tests are run, and each must have run where /proc/cpuinfo names the form's
flag (for a build with the portable loops only, FILTERS_SCALAR, the
portable form alone) and been skipped where it does not.

usage: check_forms_run.py UNIT_TESTS SCALAR   (SCALAR: ON or OFF)
"""
import json
import os
import subprocess
import sys
import tempfile

FLAGS = {"portable": None, "sse2": "sse2", "ssse3": "ssse3", "avx2": "avx2"}


def main():
    unit_tests, scalar = sys.argv[1], sys.argv[2].upper() in ("ON", "1", "TRUE", "YES")
    flags = set()
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("flags"):
                flags.update(line.split(":", 1)[1].split())
    with tempfile.TemporaryDirectory() as tmp:
        report = os.path.join(tmp, "report.json")
        subprocess.run([unit_tests, "--gtest_filter=Forms/MarkingInForms.*:Forms/TextSourceInForms.*",
                        f"--gtest_output=json:{report}"], check=True, stdout=subprocess.DEVNULL)
        tests = [t for suite in json.load(open(report))["testsuites"] for t in suite["testsuite"]]
    failed, ran = [], {}
    for t in tests:
        form = t["name"].rsplit("/", 1)[1]
        expected = FLAGS[form] is None or (not scalar and FLAGS[form] in flags)
        did = t.get("result") != "SKIPPED"
        ran.setdefault(form, set()).add(did)
        if did != expected:
            failed.append(f"{t['classname']}.{t['name']}: {'ran' if did else 'skipped'}, "
                          f"though this machine {'has' if expected else 'lacks'} the form {form}")
    for form in FLAGS:
        if form not in ran:
            failed.append(f"no test of the form {form}")
    for f in failed:
        print("FAILED:", f)
    if not failed:
        print("forms run: " + ", ".join(f"{form} {'run' if True in did else 'skipped'}" for form, did in ran.items()))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
