#!/bin/sh
# The page's test in headless Chromium, driven by Node.js; without either
# (a machine where make test was not run as root) it is skipped, loudly.
here=$1 programs=$2 scratch=$3
for tool in node chromium; do
    if ! command -v $tool >/dev/null 2>&1; then
        echo "SKIPPED: $tool is missing (scripts/install-test-tools.sh --browser, as root, installs it)"
        exit 77
    fi
done
exec node "$here/page_test.js" "$programs" "$scratch"
