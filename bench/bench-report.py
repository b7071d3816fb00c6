#!/usr/bin/env python3
"""The summary of installer-bench: a table, then one line of JSON (the last
line of the output).

    bench-report.py corpus RESULTS RUNS
    bench-report.py large RESULTS RUNS STATUS

RESULTS holds one raw measurement a line: "SUBJECT FIGURE VALUE". Every
figure is the median of its values (warm-up runs are recorded under their
own subjects and not reported).
"""
import json
import statistics
import sys


def load(path):
    values = {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) != 3:
                continue
            values.setdefault((parts[0], parts[1]), []).append(float(parts[2]))
    return values


def median_of(values, subject, figure):
    found = values.get((subject, figure))
    return statistics.median(found) if found else None


def ratio(a, b):
    return round(a / b, 3) if a is not None and b else None


def cell(value, kind):
    if value is None:
        return "-"
    if kind == "s":
        return f"{value:.3f}"
    if kind == "x":
        return f"{value:.2f}x"
    if kind == "mib":
        return f"{value / 1024:.1f}"
    if kind == "mb":
        return f"{value / 1e6:.2f}"
    return str(int(value))


def print_table(header, rows):
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    line = "  ".join(h.ljust(widths[0]) if i == 0 else h.rjust(widths[i]) for i, h in enumerate(header))
    print(line)
    print("-" * len(line))
    for r in rows:
        print("  ".join(str(c).ljust(widths[0]) if i == 0 else str(c).rjust(widths[i]) for i, c in enumerate(r)))


def integer(value):
    return int(value) if value is not None else None


def seconds(value):
    return round(value, 4) if value is not None else None


def corpus_report(values, runs):
    m = lambda subject, figure: median_of(values, subject, figure)
    subjects = ["lanthorn", "nsis_zlib", "nsis_zlib_solid", "nsis_lzma_solid"]
    xcopy_s = m("xcopy", "install_s")
    start_s = m("wine_start", "install_s")
    single_s = m("lanthorn_single", "install_s")
    single_xcopy_s = m("xcopy_single", "install_s")
    corpus_bytes = m("corpus", "bytes")

    header = ["figure (median of %d)" % runs, "lanthorn", "nsis zlib", "nsis zlib solid", "nsis lzma solid",
              "xcopy / ref"]
    rows = [
        ["build time (s)"] + [cell(m(s, "build_s"), "s") for s in subjects] + ["-"],
        ["build peak RSS (MiB)"] + [cell(m(s, "build_rss_kb"), "mib") for s in subjects] + ["-"],
        ["installer size (MB; ref: corpus)"] + [cell(m(s, "bytes"), "mb") for s in subjects]
        + [cell(corpus_bytes, "mb")],
        ["install time (s)"] + [cell(m(s, "install_s"), "s") for s in subjects] + [cell(xcopy_s, "s")],
        ["install time / xcopy"] + [cell(ratio(m(s, "install_s"), xcopy_s), "x") for s in subjects] + ["1.00x"],
        ["install peak RSS (MiB)"] + [cell(m(s, "rss_kb"), "mib") for s in subjects]
        + [cell(m("xcopy", "rss_kb"), "mib")],
        ["one large file: install (s)", cell(single_s, "s"), "-", "-", "-", cell(single_xcopy_s, "s")],
        ["one large file: install / xcopy", cell(ratio(single_s, single_xcopy_s), "x"), "-", "-", "-", "1.00x"],
        ["wine start, cmd /c exit (s)", "-", "-", "-", "-", cell(start_s, "s")],
    ]
    print()
    print("corpus: %d files, %d bytes; one large file: %d bytes" % (
        m("corpus", "files") or 0, corpus_bytes or 0, m("single", "bytes") or 0))
    print_table(header, rows)
    decode = m("codec", "decode_vs_libzstd")
    print("zstd decoding speed of the installer's decoder over libzstd's (codec-bench on the corpus): %s" % (
        "-" if decode is None else "%.3f" % decode))
    print("RSS check: a Windows program touching 256 MiB measured %s MiB, one touching 1 MiB %s MiB" % (
        cell(m("probe", "rss_256_kb"), "mib"), cell(m("probe", "rss_1_kb"), "mib")))
    print()

    result = {
        "install_vs_xcopy": ratio(m("lanthorn", "install_s"), xcopy_s),
        "install_vs_nsis_zlib": ratio(m("lanthorn", "install_s"), m("nsis_zlib", "install_s")),
        "size_vs_nsis_zlib_solid": ratio(m("lanthorn", "bytes"), m("nsis_zlib_solid", "bytes")),
        "build_vs_makensis_zlib_solid": ratio(m("lanthorn", "build_s"), m("nsis_zlib_solid", "build_s")),
        "rss_vs_nsis": ratio(m("lanthorn", "rss_kb"), m("nsis_zlib_solid", "rss_kb")),
        "single_file_vs_xcopy": ratio(single_s, single_xcopy_s),
        "decode_vs_libzstd": round(decode, 3) if decode is not None else None,
        "stub_win64": integer(m("stub", "win64")),
        "stub_win32": integer(m("stub", "win32")),
        "runs": runs,
        "corpus_files": integer(m("corpus", "files")),
        "corpus_bytes": integer(corpus_bytes),
        "install_s": seconds(m("lanthorn", "install_s")),
        "xcopy_s": seconds(xcopy_s),
        "wine_start_s": seconds(start_s),
        "single_file_bytes": integer(m("single", "bytes")),
        "single_file_install_s": seconds(single_s),
        "single_file_xcopy_s": seconds(single_xcopy_s),
        "build_s": seconds(m("lanthorn", "build_s")),
        "size_bytes": integer(m("lanthorn", "bytes")),
        "install_rss_kb": integer(m("lanthorn", "rss_kb")),
        "builder_rss_kb": integer(m("lanthorn", "build_rss_kb")),
        "xcopy_rss_kb": integer(m("xcopy", "rss_kb")),
        "single_file_install_rss_kb": integer(m("lanthorn_single", "rss_kb")),
        "probe_256_mib_rss_kb": integer(m("probe", "rss_256_kb")),
    }
    for s in subjects[1:]:
        result[s + "_install_s"] = seconds(m(s, "install_s"))
        result[s + "_bytes"] = integer(m(s, "bytes"))
        result[s + "_install_rss_kb"] = integer(m(s, "rss_kb"))
        result["make" + s + "_s"] = seconds(m(s, "build_s"))
        result["make" + s + "_rss_kb"] = integer(m(s, "build_rss_kb"))
    return result


def large_report(values, status):
    m = lambda figure: median_of(values, "large", figure)
    rows = [
        ["payload", "%d files, %.2f GB" % (m("files") or 0, (m("bytes") or 0) / 1e9)],
        ["installer + volumes", "%d files, %.2f GB" % (m("volume_files") or 0, (m("out_bytes") or 0) / 1e9)],
        ["build time (s)", cell(m("build_s"), "s")],
        ["build peak RSS (MiB)", cell(m("build_rss_kb"), "mib")],
        ["install time (s)", cell(m("install_s"), "s")],
        ["install peak RSS (MiB)", cell(m("rss_kb"), "mib")],
        ["install result", status],
    ]
    print()
    print_table(["large payload (one run)", "lanthorn"], rows)
    print()
    return {
        "large_status": status,
        "large_files": integer(m("files")),
        "large_bytes": integer(m("bytes")),
        "large_out_bytes": integer(m("out_bytes")),
        "large_volume_files": integer(m("volume_files")),
        "large_build_s": seconds(m("build_s")),
        "large_builder_rss_kb": integer(m("build_rss_kb")),
        "large_install_s": seconds(m("install_s")),
        "large_install_rss_kb": integer(m("rss_kb")),
        "large_exit_code": integer(m("exit_code")),
    }


def main():
    kind, path, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    values = load(path)
    if kind == "corpus":
        result = corpus_report(values, runs)
    else:
        result = large_report(values, sys.argv[4])
    print(json.dumps(result))


if __name__ == "__main__":
    main()
