// Writes the package's machine-readable copyright file to standard output: the project's own
// files, then the npm packages the page's bundle is built from (package-lock.json's packages that
// are not for development only), grouped by licence, with their copyright lines as their licence
// files state them.
// Usage: node packaging/copyright.mjs "Holder <address>"
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";

const [contact] = process.argv.slice(2);
const holder = contact.replace(/\s*<[^>]*>\s*$/, "");
const lock = JSON.parse(readFileSync("package-lock.json", "utf8"));

// npm's licence names as the copyright format spells them.
const shortNames = { MIT: "Expat", ISC: "ISC", "BSD-3-Clause": "BSD-3-clause", Unlicense: "Unlicense", "Apache-2.0": "Apache-2.0", "MPL-2.0": "MPL-2.0" };

function licenceOf(dir, declared) {
  let text = declared;
  if (!text) {
    // A package that names its licence only in its licence file.
    const file = readdirSync(dir).find((f) => /^licen[cs]e/i.test(f));
    const body = file ? readFileSync(join(dir, file), "utf8") : "";
    if (/Permission is hereby granted, free of charge/.test(body)) text = "MIT";
  }
  if (!text) throw new Error(`${dir}: no licence found`);
  return text
    .replace(/^\((.*)\)$/, "$1")
    .split(/ OR /)
    .map((name) => {
      if (!shortNames[name]) throw new Error(`${dir}: licence ${name} has no text here`);
      return shortNames[name];
    });
}

function copyrightOf(dir, meta) {
  const file = readdirSync(dir).find((f) => /^(licen[cs]e|copying)/i.test(f));
  const lines = file
    ? readFileSync(join(dir, file), "utf8")
        .split("\n")
        .map((l) => l.trim())
        .filter((l) => /^copyright\b/i.test(l) && !/licen[cs]e|notice|owner|holder|related rights|\[yyyy\]/i.test(l))
        .map((l) => l.replace(/^copyright\s*(\(c\)|©)?\s*/i, ""))
    : [];
  if (lines.length) return lines;
  const author = typeof meta.author === "string" ? meta.author : meta.author?.name;
  return [author ? author.replace(/\s*[<(].*$/, "") : `the authors of ${meta.name}`];
}

const groups = new Map();
for (const [path, entry] of Object.entries(lock.packages)) {
  if (!path || entry.dev) continue;
  const meta = JSON.parse(readFileSync(join(path, "package.json"), "utf8"));
  const names = licenceOf(path, entry.license);
  const key = names.join(" or ");
  const group = groups.get(key) ?? { names, files: [], copyright: new Set() };
  group.files.push(`${path}/*`);
  for (const line of copyrightOf(path, meta)) group.copyright.add(line);
  groups.set(key, group);
}

const texts = {
  Expat: `Permission is hereby granted, free of charge, to any person obtaining a copy of this software
and associated documentation files (the "Software"), to deal in the Software without restriction,
including without limitation the rights to use, copy, modify, merge, publish, distribute,
sublicense, and/or sell copies of the Software, and to permit persons to whom the Software is
furnished to do so, subject to the following conditions:
.
The above copyright notice and this permission notice shall be included in all copies or
substantial portions of the Software.
.
THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT
NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND
NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES
OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN
CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.`,
  ISC: `Permission to use, copy, modify, and/or distribute this software for any purpose with or without
fee is hereby granted, provided that the above copyright notice and this permission notice appear
in all copies.
.
THE SOFTWARE IS PROVIDED "AS IS" AND THE AUTHOR DISCLAIMS ALL WARRANTIES WITH REGARD TO THIS
SOFTWARE INCLUDING ALL IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS. IN NO EVENT SHALL THE
AUTHOR BE LIABLE FOR ANY SPECIAL, DIRECT, INDIRECT, OR CONSEQUENTIAL DAMAGES OR ANY DAMAGES
WHATSOEVER RESULTING FROM LOSS OF USE, DATA OR PROFITS, WHETHER IN AN ACTION OF CONTRACT,
NEGLIGENCE OR OTHER TORTIOUS ACTION, ARISING OUT OF OR IN CONNECTION WITH THE USE OR PERFORMANCE OF
THIS SOFTWARE.`,
  "BSD-3-clause": `Redistribution and use in source and binary forms, with or without modification, are permitted
provided that the following conditions are met:
.
1. Redistributions of source code must retain the above copyright notice, this list of conditions
and the following disclaimer.
.
2. Redistributions in binary form must reproduce the above copyright notice, this list of
conditions and the following disclaimer in the documentation and/or other materials provided with
the distribution.
.
3. Neither the name of the copyright holder nor the names of its contributors may be used to
endorse or promote products derived from this software without specific prior written permission.
.
THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS "AS IS" AND ANY EXPRESS OR
IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE IMPLIED WARRANTIES OF MERCHANTABILITY AND
FITNESS FOR A PARTICULAR PURPOSE ARE DISCLAIMED. IN NO EVENT SHALL THE COPYRIGHT HOLDER OR
CONTRIBUTORS BE LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL
DAMAGES (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF SUBSTITUTE GOODS OR SERVICES; LOSS OF USE,
DATA, OR PROFITS; OR BUSINESS INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER
IN CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY OUT
OF THE USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.`,
  Unlicense: `This is free and unencumbered software released into the public domain.
.
Anyone is free to copy, modify, publish, use, compile, sell, or distribute this software, either
in source code form or as a compiled binary, for any purpose, commercial or non-commercial, and by
any means.
.
THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT
NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND
NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY,
WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE
SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.`,
  "Apache-2.0": `On Debian systems, the full text of the Apache License, Version 2.0 can be found in
/usr/share/common-licenses/Apache-2.0.`,
  "MPL-2.0": `On Debian systems, the full text of the Mozilla Public License, Version 2.0 can be found in
/usr/share/common-licenses/MPL-2.0.`,
};

const indent = (text) =>
  text
    .split("\n")
    .map((l) => ` ${l}`)
    .join("\n");
const out = [
  `Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: tindrel
Upstream-Contact: ${contact}

Files: *
Copyright: ${holder}
License: all-rights-reserved
Comment: the program, its page, its icons and its demo answers`,
];
const used = new Set();
for (const group of groups.values()) {
  group.names.forEach((n) => used.add(n));
  out.push(`Files: ${group.files.join("\n ")}
Copyright: ${[...group.copyright].join("\n ")}
License: ${group.names.join(" or ")}
Comment: bundled into the program's embedded page`);
}
out.push(`License: all-rights-reserved
 No licence to copy, change or distribute them is given with this package: all rights are
 reserved by the copyright holder.`);
for (const name of Object.keys(texts).filter((n) => used.has(n))) {
  out.push(`License: ${name}\n${indent(texts[name])}`);
}
process.stdout.write(`${out.join("\n\n")}\n`);
