# shellcheck shell=bash
# Sourced by the tests: unpack_zip <zip> <folder> unpacks the SDK zip into the
# empty <folder> and prints the path of its one top folder, named like the zip.
unpack_zip() {
    local zip=$1 folder=$2
    local top
    top=$(basename "$zip" .zip)
    mkdir -p "$folder"
    unzip -q "$zip" -d "$folder"
    if [ "$(ls -A "$folder")" != "$top" ]; then
        echo "FAIL: the zip holds more than its top folder $top:" "$(ls -A "$folder")" >&2
        return 1
    fi
    echo "$folder/$top"
}
