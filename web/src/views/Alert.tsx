/** A view shows at most one alert, so one id serves every view: fields and buttons point at it. */
export const alertId = 'alert';

/** The one alert paragraph of a view; no message, no paragraph. */
export function Alert({ message }: { message: string }) {
  return message ? (
    <p role="alert" id={alertId}>
      {message}
    </p>
  ) : null;
}
