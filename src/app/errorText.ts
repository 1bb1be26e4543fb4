// The text a message shows for a failure: the core rejects with its plain message string, while
// an error raised in the page reads "Error: …", as a template literal would write it.
export function errorText(error: unknown): string {
  return typeof error === 'string' ? error : String(error);
}
