// @vitest-environment node
// The page's typed commands against the core's command table: the same names, and for each the
// same argument keys with values of the kind the core's reader takes. Both sides are read from
// their sources, so a name or a key changed on one side alone fails here.
import ts from 'typescript';
import { describe, expect, it } from 'vitest';

type Kind = 'text' | 'number' | 'boolean' | 'record';
type Signature = Record<string, Kind>;

const fileOf = (relative: string) => decodeURIComponent(new URL(relative, import.meta.url).pathname);
const COMMANDS_TS = fileOf('./commands.ts');
const COMMAND_TABLE = fileOf('../../app/src/app_shell/command_table.cpp');

// The kind of value each reader of app/src/app_shell/args.hpp accepts.
const READER_KINDS: Record<string, Kind> = {
  text: 'text',
  mode: 'text',
  boolean: 'boolean',
  i32: 'number',
  u32: 'number',
  u8: 'number',
  record: 'record',
};

// name -> the keys its entry reads, from the table's entries `{"name", Exec::..., body}`.
function readCommandTable(source: string): { commands: Map<string, Signature>; declared: number } {
  const declared = Number(/static_assert\(kTable\.size\(\) == (\d+)\)/.exec(source)?.[1]);
  const table = source.slice(source.indexOf('kTable = std::to_array'), source.indexOf('#undef TEXT1'));
  const commands = new Map<string, Signature>();
  const starts = [...table.matchAll(/\{"(\w+)", Exec::\w+,/g)];
  starts.forEach((m, i) => {
    const body = table.slice(m.index + m[0].length, starts[i + 1]?.index ?? table.length);
    const keys: Signature = {};
    const reads = [
      ...[...body.matchAll(/in\.args\.(\w+)\("(\w+)"/g)].map((r) => [r[1], r[2]]),
      ...[...body.matchAll(/TEXT1\((\w+)\)/g)].map((r) => ['text', r[1]]),
      ...[...body.matchAll(/borrowed_text\(in, "(\w+)"\)/g)].map((r) => ['text', r[1]]),
    ];
    for (const [reader, key] of reads) {
      if (!(reader in READER_KINDS)) throw new Error(`${m[1]}: unknown argument reader in.args.${reader}`);
      keys[key] = READER_KINDS[reader];
    }
    // Every read must be one of the forms above, or a key could hide from this test.
    const counted = (body.match(/in\.args\./g) ?? []).length + (body.match(/TEXT1\(|borrowed_text\(/g) ?? []).length;
    if (counted !== reads.length) throw new Error(`${m[1]}: an argument is read in a form this test does not know`);
    commands.set(m[1], keys);
  });
  return { commands, declared };
}

function kindOf(checker: ts.TypeChecker, type: ts.Type): Kind | string {
  const parts = type.isUnion() ? type.types : [type];
  const kinds = new Set(
    parts.map((t): Kind | string => {
      if (t.flags & ts.TypeFlags.StringLike) return 'text';
      if (t.flags & ts.TypeFlags.NumberLike) return 'number';
      if (t.flags & ts.TypeFlags.BooleanLike) return 'boolean';
      if (t.flags & ts.TypeFlags.Object) return 'record';
      return checker.typeToString(t);
    }),
  );
  return kinds.size === 1 ? [...kinds][0] : checker.typeToString(type);
}

// name -> the keys of the object each `invoke('name', {...})` of commands.ts sends, with the
// kinds of their types as the compiler sees them (spreads of argument records included).
function readPageCommands(file: string): Map<string, Signature> {
  const program = ts.createProgram([file], {
    strict: true,
    target: ts.ScriptTarget.ES2022,
    module: ts.ModuleKind.ESNext,
    moduleResolution: ts.ModuleResolutionKind.Bundler,
    lib: ['lib.es2022.d.ts', 'lib.dom.d.ts'],
    types: [],
    noEmit: true,
    skipLibCheck: true,
  });
  const checker = program.getTypeChecker();
  const source = program.getSourceFile(file)!;
  const commands = new Map<string, Signature>();
  const visit = (node: ts.Node) => {
    if (ts.isCallExpression(node) && ts.isIdentifier(node.expression) && node.expression.text === 'invoke') {
      const [name, args] = node.arguments;
      if (!name || !ts.isStringLiteral(name)) throw new Error(`an invoke without a literal name: ${node.getText()}`);
      const keys: Signature = {};
      if (args) {
        for (const p of checker.getPropertiesOfType(checker.getTypeAtLocation(args))) {
          keys[p.name] = kindOf(checker, checker.getTypeOfSymbolAtLocation(p, args)) as Kind;
        }
      }
      commands.set(name.text, keys);
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return commands;
}

// A copy of the page alone (scripts/check-debian-node) has no program beside it to compare with;
// in the repository the table must be where this test looks.
const programHere = ts.sys.directoryExists(fileOf('../../app'));
const table = programHere ? readCommandTable(ts.sys.readFile(COMMAND_TABLE) ?? '') : undefined;
const page = programHere ? readPageCommands(COMMANDS_TS) : new Map<string, Signature>();

describe.skipIf(!table)('the page’s commands and the core’s command table', () => {
  it('name the same commands, every one the table declares', () => {
    expect(table!.commands.size).toBe(table!.declared);
    expect([...page.keys()].sort()).toEqual([...table!.commands.keys()].sort());
  });

  it.each([...(table?.commands.keys() ?? [])])(
    '%s: the page sends the keys the core reads, of the kinds it reads',
    (name) => {
      expect(page.get(name)).toEqual(table!.commands.get(name));
    },
  );
});

// The table's reader on small pieces of a table, so that a mistake of its own cannot make the
// comparison above pass by reading nothing (the page's side is read by the compiler).
describe('reading the command table', () => {
  it.each([
    [
      'texts by macro and by key',
      '{"a", Exec::Sync, [](x) { TEXT1(text); TDRL_TRY(k, in.args.text("apiKey")); }},',
      { a: { text: 'text', apiKey: 'text' } },
    ],
    [
      'numbers, flags, records and modes',
      '{"b", Exec::Async, [](x) { in.args.u32("id"); in.args.boolean("on"); in.args.record("s", f); in.args.mode("mode"); }},',
      { b: { id: 'number', on: 'boolean', s: 'record', mode: 'text' } },
    ],
    [
      'a borrowed picture',
      '{"c", Exec::Network, [](x) { TDRL_TRY(image, borrowed_text(in, "imageData")); }},',
      { c: { imageData: 'text' } },
    ],
    [
      'a command without arguments beside one with',
      '{"d", Exec::Sync, [](x) { return d(); }},\n{"e", Exec::Sync, [](x) { in.args.i32("x"); }},',
      { d: {}, e: { x: 'number' } },
    ],
  ])('the table: %s', (_what, entries, expected) => {
    const source = `constexpr auto kTable = std::to_array<CommandEntry>({\n${entries}\n});\n#undef TEXT1\nstatic_assert(kTable.size() == 1);`;
    expect(Object.fromEntries(readCommandTable(source).commands)).toEqual(expected);
  });

  it.each([
    [
      'an unknown reader',
      '{"a", Exec::Sync, [](x) { in.args.float64("f"); }},',
      /unknown argument reader in\.args\.float64/,
    ],
    [
      'a read in another form',
      '{"a", Exec::Sync, [](x) { auto k = "key"; in.args.text(k); }},',
      /a form this test does not know/,
    ],
  ])('the table: %s fails the reading', (_what, entries, error) => {
    const source = `constexpr auto kTable = std::to_array<CommandEntry>({\n${entries}\n});\n#undef TEXT1`;
    expect(() => readCommandTable(source)).toThrow(error);
  });
});
