#!/bin/sh
# Runs the race canary with the stage's suppressions and passes only when TSan reports its race.
# Usage: expect_race_report.sh CANARY SUPPRESSIONS
out=$(TSAN_OPTIONS="suppressions=$2:exitcode=66:log_path=stderr" "$1" 2>&1)
status=$?
if [ "$status" -eq 66 ] && printf '%s\n' "$out" | grep -q 'WARNING: ThreadSanitizer: data race'; then
  echo "the canary's race was reported"
  exit 0
fi
printf '%s\n' "$out"
echo "the suppressions hid a race of our own code (exit status $status)"
exit 1
