import { memo } from 'react';
import { FormattedContent } from '../render/FormattedContent';
import { textRem } from '../render/sizes';
import { samePropsByContent } from './sameContent';
import { inBlocks, sameBlock, type BlockProps } from './blocks';
import type { DeepDive, EvolutionStep, ReliabilityOp } from './types';

// Entries of a streamed answer may still lack fields.
type Loose<T> = { [K in keyof T]?: T[K] extends Array<infer E> ? Array<Loose<E>> : T[K] };

interface ListProps<T> {
  items: Array<Loose<T>>;
  fontSize: number;
  codeTheme?: string;
}

function Inline({ text, fontSize, codeTheme }: { text: string; fontSize: number; codeTheme?: string }) {
  return <FormattedContent content={text} fontSize={Math.max(10, fontSize)} inline codeTheme={codeTheme} />;
}

// The emphasis that wraps a model text is written as elements, not as Markdown marks: marks
// inside the text (a bold figure in a trade-off) would pair with the wrapping ones and leave
// stray asterisks. Markdown inside inline elements still renders.
const strong = (text: string) => `<strong>${text}</strong>`;
const em = (text: string) => `<em>${text}</em>`;

export function deepDiveOptionsLine(options: Array<Loose<DeepDive['options'][number]>>): string {
  return options
    .map((o, i) => `${i + 1}. ${strong(o.name ?? '')} — ${o.description ?? ''} ${em(`(${o.tradeoff ?? ''})`)}`)
    .join(' ');
}

export function evolutionLine(step: Loose<EvolutionStep>): string {
  return `${strong(`${step.inflection_point ?? ''}:`)} ${step.current_limitation ?? ''} → ${step.evolution ?? ''}`;
}

const DeepDiveBlock = memo(function DeepDiveBlock({ items, first, fontSize, codeTheme }: BlockProps<Loose<DeepDive>>) {
  const size = textRem(fontSize);
  return (
    <>
      {items.map((dive, j) => {
        const i = first + j;
        const options = dive.options ?? [];
        const lines = [
          `**Bottleneck:** ${dive.bottleneck ?? ''}`,
          ...(options.length > 0 ? [`**Options:** ${deepDiveOptionsLine(options)}`] : []),
          `**Chosen:** ${dive.chosen ?? ''}`,
          `**Risk:** ${dive.residual_risk ?? ''}`,
        ];
        return (
          <div key={i} style={{ marginTop: i === 0 ? 0 : 16 }}>
            <h4 style={{ fontSize: size, fontWeight: 600, marginBottom: 4 }}>{dive.title ?? ''}</h4>
            <div style={{ fontSize: size, lineHeight: 1.5 }}>
              {lines.map((line, k) => (
                <div key={k} style={{ marginTop: k === 0 ? 0 : 4 }}>
                  <Inline text={line} fontSize={fontSize} codeTheme={codeTheme} />
                </div>
              ))}
            </div>
          </div>
        );
      })}
    </>
  );
}, sameBlock);

export const DeepDiveList = memo(function DeepDiveList({ items, fontSize, codeTheme }: ListProps<DeepDive>) {
  return <div className="deep-dive-list">{inBlocks(items, DeepDiveBlock, fontSize, codeTheme)}</div>;
}, samePropsByContent);

const ReliabilityBlock = memo(function ReliabilityBlock({
  items,
  first,
  fontSize,
  codeTheme,
}: BlockProps<Loose<ReliabilityOp>>) {
  return (
    <>
      {items.map((op, j) => (
        <div key={first + j} style={{ marginTop: first + j === 0 ? 0 : 8 }}>
          <dt style={{ fontWeight: 600, marginBottom: 2 }}>
            <Inline text={`${op.component ?? ''} — ${op.sli ?? ''}`} fontSize={fontSize} codeTheme={codeTheme} />
          </dt>
          <dd style={{ marginLeft: 16 }}>
            <Inline
              text={`SLO: ${op.slo ?? ''} · Mitigation: ${op.mitigation ?? ''}`}
              fontSize={fontSize}
              codeTheme={codeTheme}
            />
          </dd>
        </div>
      ))}
    </>
  );
}, sameBlock);

export const ReliabilityList = memo(function ReliabilityList({ items, fontSize, codeTheme }: ListProps<ReliabilityOp>) {
  return (
    <dl style={{ fontSize: textRem(fontSize), lineHeight: 1.5 }}>
      {inBlocks(items, ReliabilityBlock, fontSize, codeTheme)}
    </dl>
  );
}, samePropsByContent);

const EvolutionBlock = memo(function EvolutionBlock({
  items,
  first,
  fontSize,
  codeTheme,
}: BlockProps<Loose<EvolutionStep>>) {
  return (
    <>
      {items.map((step, j) => (
        <div key={first + j} style={{ marginTop: first + j === 0 ? 0 : 8 }}>
          <Inline text={evolutionLine(step)} fontSize={fontSize} codeTheme={codeTheme} />
        </div>
      ))}
    </>
  );
}, sameBlock);

export const EvolutionList = memo(function EvolutionList({ items, fontSize, codeTheme }: ListProps<EvolutionStep>) {
  return (
    <div style={{ fontSize: textRem(fontSize), lineHeight: 1.5 }}>
      {inBlocks(items, EvolutionBlock, fontSize, codeTheme)}
    </div>
  );
}, samePropsByContent);
