import './state.js';
