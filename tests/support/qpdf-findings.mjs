// What `qpdf --check` finds in a file, by kind, so that a saved file's findings can be compared
// with its original's: the file's name and every number are left out, as a rewritten file
// numbers its objects and offsets anew, and so is the object stream an object stands in, which
// a rewritten file may have put it in.
import { execFileSync } from 'node:child_process';

/** { findings, readable }: the kinds of warnings and errors, and whether qpdf read the file at all. */
export function qpdfFindings(file) {
  let report;
  let readable = true;
  try {
    report = execFileSync('qpdf', ['--check', file], { encoding: 'utf8', stdio: 'pipe', timeout: 60000 });
  } catch (failure) {
    report = `${failure.stdout}\n${failure.stderr}`;
    // 3 is "succeeded with warnings"; 2 is a file that qpdf could not read.
    readable = failure.status !== 2;
  }
  const findings = new Set(report.split('\n')
    .filter((line) => /WARNING|ERROR|error|damaged/.test(line) && !/may still contain|qpdf cannot detect/.test(line))
    .map((line) => line.replaceAll(file, 'FILE').replace(/ object stream \d+, /g, ', ').replace(/\d+/g, '#')));
  return { findings, readable };
}
