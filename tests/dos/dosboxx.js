// node dosboxx.js <modules> <dosbox.conf> <dir> <seconds>
// Runs DOSBox-X (the WebAssembly build of the npm package "emulators",
// installed under <modules>/node_modules) headless on one test directory:
// the files of <dir> become the emulator's drive, the configuration's
// autoexec runs, and when the batch has written END, or DRY has stood for
// 1.5 seconds, or <seconds> have passed, the drive's files (but END) are
// written back to <dir>; files that the run deleted are deleted there too.
// Exit code: 0 ended or dry, 3 time limit, 2 the emulator failed.
// One emulator a process: a second run in the same process is not reliable.
// DOSBOXX_LOG=1 copies the emulator's messages and console text to stderr.
"use strict";
const fs = require("fs");
const path = require("path");

const [modules, confFile, dir, seconds] = process.argv.slice(2);
const dist = path.join(modules, "node_modules", "emulators", "dist");

function fail(message) {
    process.stderr.write("dosboxx: " + message + "\n");
    process.exit(2);
}

function sleep(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
}

// The files of the drive, as the emulator lists them: name -> size. The drive
// is the folder "drive" of the emulator's file system; reading a file that is
// not there breaks later reads of its name, so only listed files are read.
async function listing(ci) {
    const tree = await ci.fsTree();
    const files = new Map();
    for (const node of tree.nodes || []) {
        if (node.name !== "drive") continue;
        for (const f of node.nodes || []) if (f.nodes === null) files.set(f.name, f.size);
    }
    return files;
}

async function main() {
    const major = Number(process.versions.node.split(".")[0]);
    if (major < 18) fail("Node.js " + process.versions.node + " is too old: the emulator needs 18 or later");
    require(path.join(dist, "emulators.js"));
    const emulators = globalThis.emulators;
    emulators.pathPrefix = dist + "/";
    const init = [];
    for (const name of fs.readdirSync(dir)) {
        const full = path.join(dir, name);
        if (!fs.statSync(full).isFile()) continue;
        init.push({ path: "drive/" + name, contents: new Uint8Array(fs.readFileSync(full)) });
    }
    const before = new Set(init.map((e) => e.path.slice(6)));
    init.push({ dosboxConf: fs.readFileSync(confFile, "utf8"), jsdosConf: { version: emulators.version } });
    const ci = await emulators.dosboxXNode(init);
    let crashed = "";
    ci.events().onMessage((type, ...args) => {
        const text = args.map(String).join(" ");
        if (process.env.DOSBOXX_LOG) process.stderr.write("[" + type + "] " + text + "\n");
        if (/crash/i.test(text)) crashed = text;
    });
    if (process.env.DOSBOXX_LOG) ci.events().onStdout((text) => process.stderr.write("[stdout] " + text + "\n"));

    const start = Date.now();
    let dryAt = 0;
    let timedOut = false;
    let files;
    for (;;) {
        await sleep(100);
        if (crashed) fail("the emulator crashed: " + crashed);
        files = await listing(ci);
        if (files.has("END")) break;
        if (!dryAt && files.has("DRY")) dryAt = Date.now();
        if (dryAt && Date.now() - dryAt > 1500) break;
        if (Date.now() - start > Number(seconds) * 1000) {
            timedOut = true;
            break;
        }
    }
    ci.pause();
    files.delete("END");
    for (const [name] of files) {
        const contents = await ci.fsReadFile("drive/" + name);
        fs.writeFileSync(path.join(dir, name), contents);
    }
    for (const name of before) if (!files.has(name)) fs.rmSync(path.join(dir, name), { force: true });
    process.exit(timedOut ? 3 : 0);
}

process.on("uncaughtException", (e) => fail("the emulator crashed: " + String((e && e.message) || e)));
main().catch((e) => fail(String((e && e.stack) || e)));
