// ES module entry: the same functions as index.cjs.
import seqconv from "./index.cjs";
export const { guess, convert, form } = seqconv;
export default seqconv;
