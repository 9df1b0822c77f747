#!/bin/sh
# The schema accepts the demo script and the tests' clean script, and rejects each mistake of the
# misspelt one. Usage: validate_schema.sh <source folder>
set -eu
src=$1
schema=$src/docs/QuorvexTool.xsd
xmllint --noout --schema "$schema" "$src/demo/QuorvexTool.xml" "$src/tests/script/scripts/clean.xml"

if report=$(xmllint --noout --schema "$schema" "$src/tests/script/scripts/misspelt.xml" 2>&1); then
  echo "the misspelt script was accepted"; exit 1
fi
for expected in "attribute 'Pth': The attribute 'Pth' is not allowed" \
                "Element 'deleteRegKey': This element is not expected" \
                "attribute 'RegView64': \[facet 'pattern'\] The value 'true' is not accepted"; do
  if ! printf '%s\n' "$report" | grep -q "$expected"; then
    echo "missing from the schema's report: $expected"; printf '%s\n' "$report"; exit 1
  fi
done
echo "schema checks passed"
