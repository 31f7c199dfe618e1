import type { Ref } from 'preact';
import { alertId } from './Alert';

interface Props {
  label: string;
  value: string;
  onInput: (value: string) => void;
  type?: 'password';
  autocomplete?: string;
  /** The view's alert concerns this field: it is marked invalid and described by the alert.
   * Any other field says it is valid, or an engine that reads an empty required
   * input as invalid announces it so before the user has typed anything. */
  invalid?: boolean;
  inputRef?: Ref<HTMLInputElement>;
}

/** A required input under its label text; the label holds the input, so no id ties them. */
export function Field({ label, value, onInput, type, autocomplete, invalid, inputRef }: Props) {
  return (
    <label>
      {label}
      <input
        ref={inputRef}
        required
        type={type}
        autocomplete={autocomplete}
        aria-invalid={invalid ? 'true' : 'false'}
        aria-describedby={invalid ? alertId : undefined}
        value={value}
        onInput={(e) => onInput(e.currentTarget.value)}
      />
    </label>
  );
}
