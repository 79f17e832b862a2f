#!/usr/bin/env python3
"""check-dashboard.py DASHBOARD: the Grafana dashboard as an import needs it, and its queries
as Prometheus takes them.

The JSON parses; __inputs asks for a Prometheus data source (DS_PROMETHEUS), which a
data-source variable takes as its value, and every panel, query and variable reads that
variable; a shard variable lists the instances of up{job="savro-monitor"}, several at once or
all; every series selector of every query and of the modem variable is filtered by the shard.
Then promtool checks each query: it must parse (promtool check rules, each as a recording
rule), and, evaluated over the series of one monitor (promtool test rules), give something
for that monitor's shard and for all of them, and nothing for a shard that is not there.
Exits 77 (skipped) when promtool is not installed.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SHARD = 'instance=~"$shard"'
HERE = "hub-a:9810"
SELECTOR = re.compile(r'\b(savro_[a-z_]+|up)\b(\{[^}]*\})?')


def fail(failures, text):
    failures.append(text)


def structure(board, failures):
    inputs = board.get("__inputs", [])
    if not any(i.get("name") == "DS_PROMETHEUS" and i.get("type") == "datasource"
               and i.get("pluginId") == "prometheus" for i in inputs):
        fail(failures, "__inputs has no Prometheus data source DS_PROMETHEUS")
    variables = {v.get("name"): v for v in board.get("templating", {}).get("list", [])}
    source = variables.get("datasource", {})
    if source.get("type") != "datasource" or source.get("query") != "prometheus":
        fail(failures, "no data-source variable of Prometheus data sources")
    elif source.get("current", {}).get("value") != "${DS_PROMETHEUS}":
        fail(failures, "the data-source variable does not take the imported DS_PROMETHEUS")
    shard = variables.get("shard", {})
    query = shard.get("query", {})
    query = query.get("query", "") if isinstance(query, dict) else query
    if (shard.get("type") != "query" or
            re.sub(r"\s", "", query) != 'label_values(up{job="savro-monitor"},instance)'):
        fail(failures, "no shard variable over the instances of up{job=\"savro-monitor\"}")
    if not (shard.get("multi") and shard.get("includeAll")):
        fail(failures, "the shard variable does not take several shards, or all")
    reads = [("variable " + name, v.get("datasource")) for name, v in variables.items()
             if v.get("type") == "query"]
    queries = []
    for panel in board.get("panels", []):
        title = panel.get("title", "?")
        reads.append(("panel " + title, panel.get("datasource")))
        for target in panel.get("targets", []):
            reads.append(("panel " + title + " " + target.get("refId", "?"),
                          target.get("datasource")))
            queries.append((title + " " + target.get("refId", "?"), target["expr"]))
    for what, source in reads:
        if not isinstance(source, dict) or source.get("uid") != "${datasource}":
            fail(failures, what + " does not read the data-source variable: " + repr(source))
    modem = variables.get("modem", {}).get("query", {})
    modem = modem.get("query", "") if isinstance(modem, dict) else modem
    selectors = re.findall(r"label_values\((.*),\s*\w+\)", modem)
    if not selectors:
        fail(failures, "the modem variable is not a label_values query: " + modem)
    queries += [("variable modem", s) for s in selectors]
    for what, expr in queries:
        for name, labels in SELECTOR.findall(expr):
            if SHARD not in labels:
                fail(failures, "%s: %s is not filtered by the shard: %s" % (what, name, expr))
    return queries


def shard_of(expr, shard):
    return (expr.replace("$shard", shard).replace("$modem", ".*")
            .replace("$__rate_interval", "1m").replace("$__interval", "1m"))


def series_for(queries):
    """Series of one monitor (HERE) for each metric the queries read, ten minutes of them: a
    modem's (labelled modem="north"), or the monitor's own (savro_fleet_*, without it)."""
    lines = []
    names = sorted({name for _, expr in queries for name, _ in SELECTOR.findall(expr)} | {"up"})
    for name in names:
        labels = 'job="savro-monitor",instance="%s"' % HERE
        if name == "up":
            lines.append(("up{%s}" % labels, "1x40"))
            continue
        if not name.startswith("savro_fleet_"):
            labels += ',modem="north"'
        if name.endswith("_bucket"):
            for le in ("0.1", "+Inf"):
                lines.append(('%s{%s,le="%s"}' % (name, labels, le), "0+1x40"))
        elif name.endswith("_total"):
            lines.append(('%s{%s,reason="timeout"}' % (name, labels), "0+1x40"))
        elif name.endswith("_timestamp_seconds"):
            lines.append(("%s{%s}" % (name, labels), "0+15x40"))
        elif name == "savro_modem_info":
            lines.append(('%s{%s,model="PTV-380",modulation="QPSK"}' % (name, labels), "1x40"))
        else:
            lines.append(("%s{%s}" % (name, labels), "25x40"))
    return lines


def promtool(queries, folder, failures):
    rules = {"groups": [{"name": "dashboard", "rules": [
        {"record": "dashboard:query_%d" % k, "expr": shard_of(expr, ".*")}
        for k, (_, expr) in enumerate(queries)]}]}
    rules_path = os.path.join(folder, "dashboard-queries.yml")
    with open(rules_path, "w") as out:
        json.dump(rules, out, indent=2)  # JSON is YAML
    checked = subprocess.run(["promtool", "check", "rules", rules_path], capture_output=True,
                             text=True)
    if checked.returncode != 0:
        fail(failures, "promtool check rules on the queries:\n" + checked.stdout + checked.stderr)
        return
    tests = []
    for what, expr in queries:
        for shard, found in ((HERE, True), (".*", True), ("hub-z:9810", False)):
            tests.append({"expr": "count(%s) > bool 0" % shard_of(expr, shard),
                          "eval_time": "10m",
                          "exp_samples": [{"labels": "{}", "value": 1}] if found else []})
    test = {"rule_files": [], "evaluation_interval": "15s", "tests": [{
        "interval": "15s",
        "input_series": [{"series": s, "values": v} for s, v in series_for(queries)],
        "promql_expr_test": tests}]}
    test_path = os.path.join(folder, "dashboard-queries.test.yml")
    with open(test_path, "w") as out:
        json.dump(test, out, indent=2)
    ran = subprocess.run(["promtool", "test", "rules", test_path], capture_output=True, text=True)
    if ran.returncode != 0:
        fail(failures, "promtool test rules on the queries:\n" + ran.stdout + ran.stderr)


def main():
    if shutil.which("promtool") is None:
        print("skipped: promtool is not installed (scripts/setup.sh installs prometheus)")
        return 77
    with open(sys.argv[1]) as f:
        board = json.load(f)
    failures = []
    queries = structure(board, failures)
    with tempfile.TemporaryDirectory() as folder:
        promtool(queries, folder, failures)
    for text in failures:
        print("FAIL: " + text)
    if not failures:
        print("dashboard: %d queries filtered by the shard, parsed and evaluated" % len(queries))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
