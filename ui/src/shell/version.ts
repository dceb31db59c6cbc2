// The version compiled in from the same source as the application context.
import app from "../../context/app.json";

export const appVersion: string = app.version;
