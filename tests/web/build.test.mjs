// The browser build as a tool: its generated files each made by one target (two
// copies of one rule run at once under -j and break each other, as two `npm ci`
// in one folder did), and tests/web/run.sh, which runs only on a bundle newer
// than its sources and takes the test files to run.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, utimesSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, describe, test } from "node:test";

import { BUILD } from "./harness.mjs";

const here = dirname(new URL(import.meta.url).pathname);

describe("the browser build's rules", () => {
  const makefiles = join(BUILD, "CMakeFiles");
  const skip = existsSync(join(BUILD, "Makefile")) ? false : "not a Makefile build";
  test("every generated file has its rule in one target only", { skip }, () => {
    const owners = new Map();
    for (const dir of readdirSync(makefiles).filter((d) => d.endsWith(".dir"))) {
      const file = join(makefiles, dir, "build.make");
      if (!existsSync(file)) continue;
      const lines = readFileSync(file, "utf8").split("\n");
      lines.forEach((line, i) => {
        // A custom command's rule: "OUTPUT: DEPENDENCY", then its comment echoed.
        const m = /^(\S+): /.exec(line);
        if (m && /cmake_echo_color.*--blue/.test(lines[i + 1] || "")) {
          owners.set(m[1], new Set([...(owners.get(m[1]) || []), dir.slice(0, -4)]));
        }
      });
    }
    assert.ok(owners.size > 10, `only ${owners.size} rules found in ${makefiles}`);
    const shared = [...owners].filter(([, targets]) => targets.size > 1).map(([out, t]) => `${out}: ${[...t].join(", ")}`);
    assert.deepEqual(shared, []);
  });
});

describe("the bounded fetch, written once", () => {
  const root = join(here, "..", "..");
  const bundle = join(BUILD, "bundle");
  const skip = existsSync(join(bundle, "torivel.js")) ? false : "no bundle";
  // A stream read by hand is the mark of a fetch of its own.
  const reads = (text) => (text.match(/\.getReader\(/g) || []).length;

  test("no other source file of the page or the program reads a response itself", () => {
    const dirs = ["web", "game/platforms/web"];
    const found = dirs.flatMap((d) => readdirSync(join(root, d)).filter((f) => f.endsWith(".js"))
      .filter((f) => reads(readFileSync(join(root, d, f), "utf8")) > 0).map((f) => `${d}/${f}`));
    assert.deepEqual(found, ["web/torivel-fetch.js"]);
  });

  test("the build splices it into the loader and into the program, once each and in their own scope", { skip }, () => {
    // (The loader lies inside the page.)
    for (const [file, declared] of [["index.html", /var torivelBoundedFetch = \(function/g],
      ["torivel.js", /var torivelBoundedFetch\s*=\s*\(?function/g]]) {
      const text = readFileSync(join(bundle, file), "utf8");
      assert.doesNotMatch(text, /@splice/, file);
      assert.equal((text.match(declared) || []).length, 1, file);
      assert.equal(reads(text), 1, file);
    }
  });
});

describe("tests/web/run.sh", () => {
  // A small tree of the same shape: the sources, a bundle with its stamp, and
  // two test files, so that what run.sh runs shows in its output.
  const tree = mkdtempSync(join(tmpdir(), "torivel-run-sh-"));
  after(() => rmSync(tree, { recursive: true, force: true }));
  const old = new Date(Date.now() - 3600 * 1000);
  const web = join(tree, "tests", "web");
  mkdirSync(web, { recursive: true });
  copyFileSync(join(here, "run.sh"), join(web, "run.sh"));
  const sources = ["game/levels.cpp", "game/platforms/web/platform_web_records.js", "shared/records.cpp", "web/index.html", "tools/web/site.mjs",
    "tools/assets/game-chars.py", "cmake/Web.cmake", "CMakeLists.txt", "tools/web/serve.mjs",
    "tools/web/README.md", "tools/assets/test_asset_tools.py", "tools/assets/__pycache__/x.pyc",
    "web/records/node_modules/esbuild/x.js", "game/.levels.cpp.swp"];
  for (const f of [...sources, "build-web/bundle/torivel.wasm", "build-web/bundle.stamp"]) {
    mkdirSync(dirname(join(tree, f)), { recursive: true });
    writeFileSync(join(tree, f), "x");
    utimesSync(join(tree, f), old, old);
  }
  writeFileSync(join(web, "package-lock.json"), "{}");
  utimesSync(join(web, "package-lock.json"), old, old);
  mkdirSync(join(web, "node_modules"));
  writeFileSync(join(web, "node_modules", ".package-lock.json"), "{}");
  // "one" and "two" use the bundle through the harness; "pure" tests plain modules
  // and "paths" takes only the build folder's path from the harness.
  writeFileSync(join(web, "harness.mjs"), `export const BUILD = "build";\nexport const BUNDLE = "bundle";\n`);
  const uses = { one: "import { BUNDLE } from \"./harness.mjs\";\n", two: "import {\n  BUILD,\n  BUNDLE,\n} from \"./harness.mjs\";\n",
    pure: "", paths: "import { BUILD } from \"./harness.mjs\";\n" };
  for (const [name, use] of Object.entries(uses)) {
    writeFileSync(join(web, `${name}.test.mjs`), `${use}import { test } from "node:test";\ntest("ran ${name}", () => {});\n`);
  }
  const env = { ...process.env };
  delete env.TORIVEL_WEB_BUNDLE;
  delete env.NODE_TEST_CONTEXT; // the inner node --test is a run of its own
  const run = (args = [], cwd = tree) => {
    const r = spawnSync("bash", [join(web, "run.sh"), ...args], { cwd, env, encoding: "utf8", timeout: 60000 });
    return { status: r.status, out: r.stdout + r.stderr };
  };
  const touched = (f) => {
    const now = new Date();
    utimesSync(join(tree, f), now, now);
    return () => utimesSync(join(tree, f), old, old);
  };
  const stampNow = () => {
    const t = new Date(old.getTime() + 60000);
    utimesSync(join(tree, "build-web/bundle.stamp"), t, t);
  };

  test("a bundle newer than its sources: the tests run", () => {
    stampNow();
    const r = run();
    assert.equal(r.status, 0, r.out);
    assert.match(r.out, /ran one/);
    assert.match(r.out, /ran two/);
  });

  const edits = [
    ["game/levels.cpp", true],
    ["game/platforms/web/platform_web_records.js", true],
    ["shared/records.cpp", true],
    ["web/index.html", true],
    ["tools/web/site.mjs", true],
    ["tools/assets/game-chars.py", true],
    ["cmake/Web.cmake", true],
    ["CMakeLists.txt", true],
    ["tools/web/serve.mjs", false],
    ["tools/web/README.md", false],
    ["tools/assets/test_asset_tools.py", false],
    ["tools/assets/__pycache__/x.pyc", false],
    ["web/records/node_modules/esbuild/x.js", false],
    ["game/.levels.cpp.swp", false],
  ];
  for (const [file, refused] of edits) {
    test(`${file} changed after the build: ${refused ? "refused, naming the rebuild" : "the tests run"}`, () => {
      stampNow();
      const undo = touched(file);
      try {
        const r = run(["one.test.mjs"]);
        if (refused) {
          assert.equal(r.status, 1, r.out);
          assert.ok(r.out.includes(`older than ${file}`), r.out);
          assert.ok(r.out.includes("bash tools/web/bundle.sh"), r.out);
          assert.doesNotMatch(r.out, /ran one/);
        } else {
          assert.equal(r.status, 0, r.out);
        }
      } finally {
        undo();
      }
    });
  }

  test("a bundle without the build's stamp (an unfinished build) is refused", () => {
    rmSync(join(tree, "build-web/bundle.stamp"));
    try {
      const r = run();
      assert.equal(r.status, 1, r.out);
      assert.match(r.out, /bash tools\/web\/bundle\.sh/);
    } finally {
      writeFileSync(join(tree, "build-web/bundle.stamp"), "");
      stampNow();
    }
  });

  // A stale bundle, or none, holds back only the tests that use it.
  const stale = [
    ["a test of plain modules runs", ["pure.test.mjs"], 0, ["pure"], ["one", "two", "paths"]],
    ["a test that takes only the build folder's path runs", ["paths.test.mjs"], 0, ["paths"], ["one", "two", "pure"]],
    ["of all the tests, those without the bundle run and the others are named", [], 1, ["pure", "paths"], ["one", "two"]],
  ];
  for (const [what, args, status, ran, notRan] of stale) {
    for (const [bundle, spoil] of [
      ["older than its sources", () => touched("game/levels.cpp")],
      ["missing", () => {
        rmSync(join(tree, "build-web/bundle/torivel.wasm"));
        return () => writeFileSync(join(tree, "build-web/bundle/torivel.wasm"), "x");
      }],
    ]) {
      test(`a bundle ${bundle}: ${what}`, () => {
        stampNow();
        const undo = spoil();
        try {
          const r = run(args);
          assert.equal(r.status, status, r.out);
          for (const name of ran) assert.match(r.out, new RegExp(`ran ${name}`));
          for (const name of notRan) assert.doesNotMatch(r.out, new RegExp(`ran ${name}`));
          if (status !== 0) {
            assert.match(r.out, /tools\/web\/bundle\.sh/);
            assert.match(r.out, /one\.test\.mjs two\.test\.mjs/);
          }
        } finally {
          undo();
        }
      });
    }
  }

  const picks = [
    ["a name inside tests/web", ["two.test.mjs"], tree, 0, ["two"], ["one"]],
    ["a path from the caller's folder", ["tests/web/one.test.mjs"], tree, 0, ["one"], ["two"]],
    ["an absolute path, with an option for node --test", [join(web, "two.test.mjs"), "--test-name-pattern=two"], "/", 0, ["two"], ["one"]],
    ["a file that is not there", ["three.test.mjs"], tree, 2, [], ["one", "two"]],
  ];
  for (const [what, args, cwd, status, ran, notRan] of picks) {
    test(`runs the files it is given: ${what}`, () => {
      stampNow();
      const r = run(args, cwd);
      assert.equal(r.status, status, r.out);
      for (const name of ran) assert.match(r.out, new RegExp(`ran ${name}`));
      for (const name of notRan) assert.doesNotMatch(r.out, new RegExp(`ran ${name}`));
    });
  }
});
