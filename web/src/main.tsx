import { render } from 'preact';
import { App } from './App';
import './styles.css';
import './accessibility.css';

render(<App />, document.getElementById('root')!);
