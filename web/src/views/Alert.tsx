/** The one alert paragraph of a view; no message, no paragraph. */
export function Alert({ message }: { message: string }) {
  return message ? <p role="alert">{message}</p> : null;
}
