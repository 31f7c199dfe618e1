interface Props {
  label: string;
  value: string;
  onInput: (value: string) => void;
  type?: 'password';
  autocomplete?: string;
}

/** A required input under its label text; the label holds the input, so no id ties them. */
export function Field({ label, value, onInput, type, autocomplete }: Props) {
  return (
    <label>
      {label}
      <input
        required
        type={type}
        autocomplete={autocomplete}
        value={value}
        onInput={(e) => onInput(e.currentTarget.value)}
      />
    </label>
  );
}
