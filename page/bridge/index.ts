export { invoke, listen, errorText, CORE_MISSING } from './transport';
export type { CoreEvent, CoreTransport, Unlisten } from './transport';
export { commands, coreCommands } from './commands';
export type { Commands, DebugArgs, EnhanceArgs, ExtractArgs, GenerateArgs, Invoke, Provider } from './commands';
export { EVENTS, CHUNK_EVENT } from './events';
export type { ChunkPayload, EventName, HotkeyTriggeredPayload } from './events';
export { currentWindow, getVersion, openUrl } from './window';
export * from './types';
