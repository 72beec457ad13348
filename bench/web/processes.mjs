// The processes of a browser as /proc shows them, for the page's figures.
import { execFileSync } from "node:child_process";
import fs from "node:fs";

const kTicksPerSecond = Number(execFileSync("getconf", ["CLK_TCK"]).toString().trim());

// Every process below `pid`, with its command line.
export function descendants(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // Gone meanwhile.
    }
  }
  const found = [];
  const todo = [pid];
  while (todo.length) {
    const next = todo.pop();
    for (const child of children.get(next) || []) {
      let commandLine = "";
      try {
        commandLine = fs.readFileSync(`/proc/${child}/cmdline`, "utf8").replace(/\0/g, " ");
      } catch {
        continue;
      }
      found.push({ pid: child, commandLine });
      todo.push(child);
    }
  }
  return found;
}

// CPU seconds (user + system) of a process so far; 0 once it is gone.
export function cpuSeconds(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return (Number(fields[11]) + Number(fields[12])) / kTicksPerSecond;
  } catch {
    return 0;
  }
}
