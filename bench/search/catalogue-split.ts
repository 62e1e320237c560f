// The pre-joined catalogue data in this chunk, the catalogue in a chunk of its own, so loading
// the second one times the catalogue build alone, once the data is loaded.
import prejoined from "virtual:prejoined-catalogue";

export const data = prejoined;
export const loadCatalogue = () => import("../../ui/catalogue/index");
