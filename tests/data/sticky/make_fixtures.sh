#!/bin/sh
# Makes the Sticky Notes fixtures: compound files written by `gsf createole`
# (Debian package gsf-bin / libgsf-bin), checked with python3-olefile, and damaged
# copies patched with Python's struct module. Run from this folder.
set -e
out=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

note() { printf '{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Segoe Print;}}\\f0\\fs22 %s\\par\r\n}' "$1"; }

make() {  # make NAME: packs the folder $work/NAME into NAME.snt
    (cd "$work/$1" && gsf createole "$out/$1.snt" $(ls)) > /dev/null
}

# Version 2 with three note storages named "0", "1" and "3".
mkdir -p "$work/v2_three/0" "$work/v2_three/1" "$work/v2_three/3"
printf '\002\000\000\000' > "$work/v2_three/Version"
note 'Buy milk' > "$work/v2_three/0/0"
note 'Call \{Anna\} at 5' > "$work/v2_three/1/0"
note 'Third note' > "$work/v2_three/3/0"
make v2_three

# Edge notes: over 4,096 bytes (big blocks), a NUL and stale bytes after the
# closing brace, a line starting "Topic:", binary data holding a brace.
mkdir -p "$work/v2_edges/1" "$work/v2_edges/2" "$work/v2_edges/3" "$work/v2_edges/4"
printf '\002\000\000\000' > "$work/v2_edges/Version"
/usr/bin/python3 -c "
import sys
body = ' '.join('word%d' % i for i in range(900))
sys.stdout.write('{\\\\rtf1\\\\ansi ' + body + '\\\\par\r\n}')" > "$work/v2_edges/1/0"
printf '{\\rtf1 short\\par\r\n}\000stale{\\rtf1 old}' > "$work/v2_edges/2/0"
printf '{\\rtf1 first\\par\r\nTopic: not a topic\\par\r\n~level: 7\\par\r\n}' > "$work/v2_edges/3/0"
printf '{\\rtf1 {\\*\\blob\\bin3 }}}x\\par\r\n}' > "$work/v2_edges/4/0"
make v2_edges

# Version 3: no notes are read from that storage.
mkdir -p "$work/v3/1"
printf '\003\000\000\000' > "$work/v3/Version"
note 'unread' > "$work/v3/1/0"
make v3

# A note storage without streams between two notes.
mkdir -p "$work/no_streams/1" "$work/no_streams/2/x" "$work/no_streams/3"
printf '\002\000\000\000' > "$work/no_streams/Version"
note 'one' > "$work/no_streams/1/0"
note 'deep' > "$work/no_streams/2/x/0"
note 'three' > "$work/no_streams/3/0"
make no_streams

# "version" in small letters is not the version stream; a 2-byte Version.
mkdir -p "$work/small_version/1"
printf '\002\000\000\000' > "$work/small_version/version"
note 'kept' > "$work/small_version/1/0"
make small_version
mkdir -p "$work/short_version/1"
printf '\002\000' > "$work/short_version/Version"
note 'skipped' > "$work/short_version/1/0"
make short_version

/usr/bin/python3 damage.py
/usr/bin/python3 check.py
